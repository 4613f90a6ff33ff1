/*
 * Carries input from a driver and other sources into the engine, one frame at a time. DriverInput
 * shows each accepted event to the tap; pointer and control events then wait in queues, while
 * focus, network and key events are passed on at once. Apply turns the queues into a single
 * pointer state per frame, the controls going first. FrameLoop::Step fixes the order: poll the
 * driver, ask the sources, tell the tap, apply, run the engine's frame, present. While muted,
 * DriverInput drops events before the tap or a queue sees them.
 */
#include "platform/driver.h"

#include <algorithm>
#include <cmath>

#include "platform/kinds/presentation.h"
#include "platform/kinds/ui.h"
#include "platform/services/local/ad_network.h"

namespace eng {

void DriverInput::Pointer(PointerEvent e) {
    if (muted_) return;
    if (tap_) tap_->Pointer(e);
    queue_.push_back(e);
    // Follows the last event queued, which can be ahead of held_, the state last applied.
    if (e.kind != PointerEvent::Move) queuedHeld_ = e.kind == PointerEvent::Down;
}

// Makes events out of a polled state: held true twice in a row gives a Down, then a Move, and
// false after that an Up.
void DriverInput::PointerState(bool held, float x, float y) {
    PointerEvent::Kind k = held == queuedHeld_ ? PointerEvent::Move : (held ? PointerEvent::Down : PointerEvent::Up);
    Pointer({k, x, y});
}

void DriverInput::SetTouchCount(int n) {
    if (muted_ || n == touches_) return;
    if (tap_) tap_->TouchCount(n);
    touches_ = n;
}

void DriverInput::Focus(bool hasFocus) {
    if (muted_) return;
    if (tap_) tap_->Focus(hasFocus);
    engine_.QueueFocus(hasFocus);
}

void DriverInput::Network(bool reachable) {
    if (muted_) return;
    if (tap_) tap_->Network(reachable);
    engine_.SetNetworkReachable(reachable);
}

void DriverInput::Key(int code, bool down) {
    if (muted_) return;
    if (tap_) tap_->Key(code, down);
    if (keyHandler_) {
        keyHandler_(code, down);
    } else if (down) {
        // The posted call captures the engine rather than this, so it does not depend on this
        // object.
        Engine& engine = engine_;
        engine_.Post([&engine, code] { PressUiKey(engine, code); });
    }
}

void DriverInput::Control(ControlEvent e) {
    if (muted_) return;
    if (tap_) tap_->Control(e);
    controls_.push_back(e);
}

void DriverInput::CloseAdvert() {
    if (muted_) return;
    if (tap_) tap_->CloseAdvert();
    engine_.extension<local::LocalAdNetwork>().Close();
}

// Buttons are tried before other components, and the first match ends the search, so one press
// pauses once. Without a presentation or a pause name nothing is called.
bool PressPauseControl(Engine& engine) {
    const Presentation* names = Presentation::Of(engine);
    const std::string pause = names ? names->pauseControl : "";
    if (pause.empty()) return false;
    for (Button* b : engine.FindObjectsOfType<Button>()) {
        if (!b->IsActiveAndEnabled() || !b->IsInteractable()) continue;
        for (const ButtonCall& c : b->onClick)
            if (c.call == pause) {
                b->Click();
                return true;
            }
    }
    for (Component* c : engine.FindObjectsOfType<Component>())
        if (c->IsActiveAndEnabled() && c->HasCall(pause)) {
            c->CallByName(pause);
            return true;
        }
    return false;
}

bool PressUiKey(Engine& engine, int code) {
    UIFocus& focus = engine.extension<UIFocus>();
    switch (code) {
        case kKeyTab: return focus.Move(FocusMove::Next);
        case kKeyBackTab: return focus.Move(FocusMove::Previous);
        case kKeyUp: return focus.Move(FocusMove::Up);
        case kKeyDown: return focus.Move(FocusMove::Down);
        // Left and right count as unhandled until the focus is shown; the other moves have no such
        // condition.
        case kKeyLeft: return focus.shown() && focus.Move(FocusMove::Left);
        case kKeyRight: return focus.shown() && focus.Move(FocusMove::Right);
        case kKeyReturn: return focus.Submit();
        case kKeyEscape: return focus.Back() || PressPauseControl(engine);
        case 'p': return PressPauseControl(engine);
        default: return false;
    }
}

// The controls' share of this frame: at most one step of a swing (the touch,
// the swipe's move, its release) so the game sees each on a frame of its own.
// True while the controls have the pointer this frame.
bool DriverInput::ApplyControls() {
    // The frame after the swipe's move: the pointer is released where the move left it, since x_
    // and y_ are not touched.
    if (swipeMoved_) {
        swipeMoved_ = false;
        controlHeld_ = false;
        held_ = false;
        return true;
    }
    while (!controls_.empty()) {
        const ControlEvent e = controls_.front();
        controls_.pop_front();
        switch (e.kind) {
            // A value that is not finite would survive the clamp or distort the aim, so it becomes
            // 0; 1.5 becomes 1.
            case ControlEvent::Aim: aim_ = std::isfinite(e.value) ? std::clamp(e.value, -1.f, 1.f) : 0.f; break;
            case ControlEvent::Pause: engine_.Post([&engine = engine_] { PressPauseControl(engine); }); break;
            case ControlEvent::Swing: {
                const float ax = static_cast<float>(engine_.screenWidth()) * layout_.anchorX;
                const float ay = static_cast<float>(engine_.screenHeight()) * layout_.anchorY;
                // A press is dropped while the pointer is already held, by the controls or by the
                // front end.
                if (e.pressed && !controlHeld_ && !held_) {
                    controlHeld_ = true;
                    held_ = true;
                    x_ = ax;
                    y_ = ay;
                    return true;
                }
                if (!e.pressed && controlHeld_) {
                    // The swipe: up, and sideways by the aim, while still held.
                    swipeMoved_ = true;
                    // With aim_ at -0.5 and a travel of 200, x ends 100 left of the anchor.
                    x_ = ax + aim_ * layout_.travel;
                    y_ = ay + layout_.rise;
                    return true;
                }
                break;
            }
        }
    }
    // With no events left, a swing still held keeps the pointer where it is.
    return controlHeld_;
}

void DriverInput::Apply() {
    // While the controls hold the pointer the front end's own events wait.
    if (ApplyControls()) {
        engine_.SetPointer(held_, x_, y_, -1);
        return;
    }
    while (!queue_.empty()) {
        const PointerEvent e = queue_.front();
        queue_.pop_front();
        // Only a real change of state ends the frame's share, so a quick tap is not lost. From
        // Move, Down, Move, Up, one frame takes the first two and the next frame the rest.
        const bool changes = (e.kind == PointerEvent::Down && !held_) || (e.kind == PointerEvent::Up && held_);
        x_ = e.x;
        y_ = e.y;
        if (e.kind != PointerEvent::Move) held_ = e.kind == PointerEvent::Down;
        if (changes) break;
    }
    // A known touch count is at least 1 while the pointer is held; a negative one is passed as -1.
    engine_.SetPointer(held_, x_, y_, touches_ >= 0 ? std::max(touches_, held_ ? 1 : 0) : -1);
}

FrameLoop::FrameLoop(Engine& engine, Driver& driver) : engine_(engine), driver_(driver), input_(engine) {
    engine_.SetRenderHook([this] { driver_.Render(); });
}

// The hook captures this, so it must be cleared before the loop is gone.
FrameLoop::~FrameLoop() { engine_.SetRenderHook(nullptr); }

void FrameLoop::AddSource(InputSource* s) {
    if (s && std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}

void FrameLoop::SetTap(InputTap* tap) {
    tap_ = tap;
    input_.SetTap(tap);
}

void FrameLoop::RemoveSource(InputSource* s) { sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end()); }

bool FrameLoop::Step() {
    float dt = 0.f;
    if (!driver_.NextFrame(dt)) return false;
    driver_.Poll(input_);
    for (InputSource* s : sources_) s->BeforeFrame(input_);
    // After the driver and the sources have added their input, and before Apply uses it.
    if (tap_) tap_->FrameInput(dt);
    input_.Apply();
    engine_.Frame(dt);
    if (tap_) tap_->AfterFrame();
    driver_.Present();
    bool more = !engine_.failed();
    // One finished source ends the run, but only after this frame has been presented.
    for (InputSource* s : sources_) more = more && !s->done();
    return more;
}

// An engine that has already failed runs no frame, and Finish still gets 1.
int FrameLoop::Run() {
    while (!engine_.failed() && Step()) {
    }
    return driver_.Finish(engine_.failed() ? 1 : 0);
}

}  // namespace eng
