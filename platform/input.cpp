// Keyboard and joystick devices read as state snapshots.
#include "host.h"

namespace {

constexpr const char* kKeyboardGuid = "GUID_SysKeyboard";
constexpr const char* kJoystickGuidPrefix = "GUID_Joystick";

}  // namespace

struct InputObject {};

struct DeviceListObject {
    int32_t count = 0;
};

struct InputDeviceObject {
    bool keyboard = true;
    int joystick = -1;
    bool acquired = false;
    bool formatSet = false;
    host::JoystickReading polled;
};

DirectInput7 DirectX7::DirectInputCreate() const { return DirectInput7(std::make_shared<InputObject>()); }

DirectInputDevice7 DirectInput7::CreateDevice(const std::string& guid) const {
    Object();
    auto device = std::make_shared<InputDeviceObject>();
    const std::string prefix = kJoystickGuidPrefix;
    if (guid == kKeyboardGuid) return DirectInputDevice7(device);
    if (guid.rfind(prefix, 0) == 0) {
        const int index = std::atoi(guid.c_str() + prefix.size());
        if (index >= 0 && index < host::Current().JoystickCount()) {
            device->keyboard = false;
            device->joystick = index;
            return DirectInputDevice7(device);
        }
    }
    RaiseError(E_INVALIDARG_CODE, "no input device " + guid);
}

DirectInputEnumDevices DirectInput7::GetDIEnumDevices(int32_t deviceType, int32_t) const {
    Object();
    auto list = std::make_shared<DeviceListObject>();
    if (deviceType == DIDEVTYPE_JOYSTICK) list->count = host::Current().JoystickCount();
    return DirectInputEnumDevices(list);
}

int32_t DirectInputEnumDevices::GetCount() const { return Object().count; }

DirectInputDeviceInstance DirectInputEnumDevices::GetItem(int32_t index) const {
    if (index < 1 || index > GetCount()) RaiseError(E_INVALIDARG_CODE, "no such device in the list");
    return DirectInputDeviceInstance(kJoystickGuidPrefix + std::to_string(index - 1));
}

void DirectInputDevice7::SetCommonDataFormat(int32_t format) const {
    InputDeviceObject& self = Object();
    const int32_t expected = self.keyboard ? DIFORMAT_KEYBOARD : DIFORMAT_JOYSTICK;
    if (format != expected) RaiseError(E_INVALIDARG_CODE, "data format does not suit the device");
    self.formatSet = true;
}

void DirectInputDevice7::SetCooperativeLevel(int32_t hWnd, int32_t) const {
    Object();
    if (hWnd == 0) RaiseError(E_INVALIDARG_CODE, "an input device needs the window");
}

void DirectInputDevice7::Acquire() const {
    InputDeviceObject& self = Object();
    if (!self.formatSet) RaiseError(E_INVALIDARG_CODE, "the device has no data format");
    self.acquired = true;
}

void DirectInputDevice7::Unacquire() const { Object().acquired = false; }

void DirectInputDevice7::Poll() const {
    InputDeviceObject& self = Object();
    if (!self.acquired) RaiseError(DIERR_NOTACQUIRED, "the device is not acquired");
    if (self.keyboard) return;
    host::Current().ReadJoystick(self.joystick, self.polled);
    if (!self.polled.attached) RaiseError(DIERR_INPUTLOST, "the joystick has been unplugged");
}

void DirectInputDevice7::GetDeviceState(int32_t size, DIKEYBOARDSTATE& state) const {
    InputDeviceObject& self = Object();
    if (!self.keyboard || size != int32_t(sizeof state)) RaiseError(E_INVALIDARG_CODE, "not a keyboard state");
    if (!self.acquired) RaiseError(DIERR_NOTACQUIRED, "the device is not acquired");
    host::Current().ReadKeyboard(state.key);
}

void DirectInputDevice7::GetDeviceState(int32_t size, DIJOYSTATE& state) const {
    InputDeviceObject& self = Object();
    if (self.keyboard || size != int32_t(sizeof state)) RaiseError(E_INVALIDARG_CODE, "not a joystick state");
    if (!self.acquired) RaiseError(DIERR_NOTACQUIRED, "the device is not acquired");
    state = DIJOYSTATE{};
    state.lX = self.polled.x;
    state.lY = self.polled.y;
    state.rgbButtons[0] = self.polled.button0 ? 0x80 : 0;
    state.rgbButtons[1] = self.polled.button1 ? 0x80 : 0;
}
