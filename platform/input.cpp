// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard and joystick devices read as state snapshots.
#include "host.h"

// Keyboard and joystick input behind DirectInput-style handles, with the current host supplying
// the readings. DirectX7 makes a DirectInput7, which lists joysticks and creates devices; a device
// handle shares an InputDeviceObject. Joysticks are read in two steps: Poll stores a reading in
// that object and GetDeviceState copies it out, so Poll must come first. The keyboard has no
// stored state and is read from the host inside GetDeviceState.
struct InputObject {};

struct DeviceListObject {
    int32_t count = 0;
};

struct InputDeviceObject {
    int joystick = -1;  // -1: the keyboard
    host::JoystickReading polled;
};

DirectInput7 DirectX7::DirectInputCreate() const { return DirectInput7(std::make_shared<InputObject>()); }

// A negative joystick number in the guid selects the keyboard; others are zero-based and checked
// against the count attached now.
DirectInputDevice7 DirectInput7::CreateDevice(const DeviceGuid& guid) const {
    Object();
    auto device = std::make_shared<InputDeviceObject>();
    if (guid.joystick < 0) return DirectInputDevice7(device);
    if (guid.joystick >= host::Current().JoystickCount()) RaiseError(E_INVALIDARG_CODE, "no such joystick attached");
    device->joystick = guid.joystick;
    return DirectInputDevice7(device);
}

// The count is fixed when the list is made. Device types other than joysticks give an empty list.
DirectInputEnumDevices DirectInput7::GetDIEnumDevices(int32_t deviceType, int32_t) const {
    Object();
    auto list = std::make_shared<DeviceListObject>();
    if (deviceType == DIDEVTYPE_JOYSTICK) list->count = host::Current().JoystickCount();
    return DirectInputEnumDevices(list);
}

int32_t DirectInputEnumDevices::GetCount() const { return Object().count; }

// Items count from 1 but guids from 0: with two joysticks, items 1 and 2 give guids 0 and 1.
DirectInputDeviceInstance DirectInputEnumDevices::GetItem(int32_t index) const {
    if (index < 1 || index > GetCount()) RaiseError(E_INVALIDARG_CODE, "no such device in the list");
    return DirectInputDeviceInstance(DeviceGuid{index - 1});
}

// A device always reads in its own format, acquired or not: the game sets the format and
// acquires every device before it reads one.
void DirectInputDevice7::SetCommonDataFormat(int32_t) const { Object(); }

void DirectInputDevice7::SetCooperativeLevel(int32_t hWnd, int32_t) const {
    Object();
    if (hWnd == 0) RaiseError(E_INVALIDARG_CODE, "an input device needs the window");
}

void DirectInputDevice7::Acquire() const { Object(); }

void DirectInputDevice7::Unacquire() const { Object(); }

// On a keyboard this does nothing. The reading is stored before the unplugged check raises.
void DirectInputDevice7::Poll() const {
    InputDeviceObject& self = Object();
    if (self.joystick < 0) return;
    host::Current().ReadJoystick(self.joystick, self.polled);
    if (!self.polled.attached) RaiseError(DIERR_INPUTLOST, "the joystick has been unplugged");
}

void DirectInputDevice7::GetDeviceState(int32_t size, DIKEYBOARDSTATE& state) const {
    InputDeviceObject& self = Object();
    if (self.joystick >= 0 || size != int32_t(sizeof state)) RaiseError(E_INVALIDARG_CODE, "not a keyboard state");
    host::Current().ReadKeyboard(state.key);
}

void DirectInputDevice7::GetDeviceState(int32_t size, DIJOYSTATE& state) const {
    InputDeviceObject& self = Object();
    if (self.joystick < 0 || size != int32_t(sizeof state)) RaiseError(E_INVALIDARG_CODE, "not a joystick state");
    // Clearing first leaves the axes and buttons not set below at zero.
    state = DIJOYSTATE{};
    state.lX = self.polled.x;
    state.lY = self.polled.y;
    state.rgbButtons[0] = self.polled.button0 ? 0x80 : 0;
    state.rgbButtons[1] = self.polled.button1 ? 0x80 : 0;
}
