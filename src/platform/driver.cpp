#include "platform/driver.h"

#include <algorithm>

namespace eng {

void DriverInput::Pointer(PointerEvent e) {
    queue_.push_back(e);
    if (e.kind != PointerEvent::Move) queuedHeld_ = e.kind == PointerEvent::Down;
}

void DriverInput::PointerState(bool held, float x, float y) {
    PointerEvent::Kind k = held == queuedHeld_ ? PointerEvent::Move : (held ? PointerEvent::Down : PointerEvent::Up);
    Pointer({k, x, y});
}

void DriverInput::Apply() {
    while (!queue_.empty()) {
        const PointerEvent e = queue_.front();
        queue_.pop_front();
        const bool changes = (e.kind == PointerEvent::Down && !held_) || (e.kind == PointerEvent::Up && held_);
        x_ = e.x;
        y_ = e.y;
        if (e.kind != PointerEvent::Move) held_ = e.kind == PointerEvent::Down;
        if (changes) break;
    }
    engine_.SetPointer(held_, x_, y_, touches_ >= 0 ? std::max(touches_, held_ ? 1 : 0) : -1);
}

FrameLoop::FrameLoop(Engine& engine, Driver& driver) : engine_(engine), driver_(driver), input_(engine) {
    engine_.SetRenderHook([this] { driver_.Render(); });
}

FrameLoop::~FrameLoop() { engine_.SetRenderHook(nullptr); }

void FrameLoop::AddSource(InputSource* s) {
    if (s && std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}

void FrameLoop::RemoveSource(InputSource* s) { sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end()); }

bool FrameLoop::Step() {
    float dt = 0.f;
    if (!driver_.NextFrame(dt)) return false;
    driver_.Poll(input_);
    for (InputSource* s : sources_) s->BeforeFrame(input_);
    input_.Apply();
    engine_.Frame(dt);
    driver_.Present();
    bool more = !engine_.failed();
    for (InputSource* s : sources_) more = more && !s->done();
    return more;
}

int FrameLoop::Run() {
    while (!engine_.failed() && Step()) {
    }
    return driver_.Finish(engine_.failed() ? 1 : 0);
}

}  // namespace eng
