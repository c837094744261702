// SPDX-License-Identifier: GPL-3.0-or-later
// The program's window, its pending events, the cursor, the asynchronous key state and
// message boxes.
#include "window.h"
#include "host.h"
#include "test_hooks.h"

namespace {

// Keeps one loaded form as the current window and carries host events to its handlers. Form::Load
// makes a form current and Form::Unload clears it again. In between, DoEvents first turns a
// granted quit request into a Tab key press, then pumps the host and passes each pending event to
// window::Dispatch. Events that arrive with no current form are taken from the queue and dropped.
Form* gForm = nullptr;
Form* gLastForm = nullptr;  // keeps its caption for the state dump after it has gone
int32_t gCursorCount = 0;
bool (*gTakeQuitRequest)() = nullptr;

void DeliverQuitRequest() {
    // The form is tested first, so a request is not taken, and so not used up, while no window is
    // loaded.
    if (!gForm || !gTakeQuitRequest || !gTakeQuitRequest()) return;
    if (gForm->Events().KeyDown) gForm->Events().KeyDown(VK_TAB, 0);
}

}  // namespace

void Form::Load() {
    if (loaded_) return;
    host::Current().CreateWindow(caption_);
    loaded_ = true;
    // Set before the Load handler runs, so a handler that calls DoEvents already finds this form
    // current.
    gForm = this;
    gLastForm = this;
    if (events_.Load) events_.Load();
}

void Form::Unload() {
    if (!loaded_) return;
    loaded_ = false;
    if (gForm == this) gForm = nullptr;
    host::Current().DestroyWindow();
}

void Form::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (loaded_) host::Current().SetCaption(caption);
}

namespace window {

Form* Current() { return gForm; }
Form* Last() { return gLastForm; }

int32_t CursorCount() { return gCursorCount; }
void ResetCursor() { gCursorCount = 0; }
void SetQuitRequest(bool (*takeRequest)()) { gTakeQuitRequest = takeRequest; }

void Dispatch(const host::WindowEvent& event) {
    Form* form = gForm;
    if (!form) return;
    const FormEvents& events = form->Events();
    switch (event.kind) {
        case host::WindowEvent::KeyDown:
            if (events.KeyDown) events.KeyDown(event.keyCode, event.shift);
            break;
        case host::WindowEvent::KeyUp:
            if (events.KeyUp) events.KeyUp(event.keyCode, event.shift);
            break;
        case host::WindowEvent::Close:
            if (events.QueryUnload)
                events.QueryUnload();
            else
                form->Unload();
            break;
    }
}

}  // namespace window

void DoEvents() {
    DeliverQuitRequest();
    const host::Host& h = host::Current();
    h.PumpEvents();
    host::WindowEvent event;
    while (h.PollWindowEvent(event)) window::Dispatch(event);
}

int32_t ShowCursor(bool show) {
    gCursorCount += show ? 1 : -1;
    // From 0, two hides give -2, so it takes two shows to reach 0 and bring the cursor back.
    host::Current().SetCursorVisible(gCursorCount >= 0);
    return gCursorCount;
}

int16_t GetAsyncKeyState(int32_t virtualKey) {
    // 0x8000 - 0x10000 is -32768: only the top bit is set, and the value fits int16_t.
    return host::Current().AsyncKeyDown(virtualKey) ? int16_t(0x8000 - 0x10000) : int16_t(0);
}

void MessageBox(const std::string& text, const std::string& caption) { host::Current().ShowMessageBox(caption, text); }
