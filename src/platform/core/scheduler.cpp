/*
 * Runs coroutines as cooperative routines, each tracked by a slot in records_ plus a generation
 * that tells a reused slot from its earlier use. A routine runs straight away until it awaits; it
 * then either queues a waiter in the list for its wait kind, or registers and runs a child that
 * resumes it on ending. Resume() walks one of those lists and continues the routines that are due.
 * Finish() is where a registered frame is destroyed and its slot released. A routine must be
 * marked running before it is resumed and unmarked once it suspends, because that flag decides
 * whether a stop can destroy the frame at once.
 */
#include "platform/core/scheduler.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/internal/scheduler_records.h"
#include "platform/base/log.h"

namespace eng {

namespace {
Scheduler* CurrentScheduler() { return &Engine::Current().scheduler(); }

// Routine frames come from per-size free lists: after warm-up a steady game
// starts and ends routines without touching the heap.
struct FramePool {
    static constexpr std::size_t kGranule = 64;
    static constexpr std::size_t kBuckets = 32;  // up to 2 KiB frames pooled
    // The link is stored in the freed frame's own memory, so the lists need no storage of their
    // own.
    struct Node {
        Node* next;
    };
    // Indexed by frame size in granules, rounded up. Access is not locked, so frames must be
    // created and destroyed on one thread.
    Node* heads[kBuckets] = {};
    ~FramePool() {
        for (Node*& h : heads)
            while (h) {
                Node* n = h->next;
                ::operator delete(h);
                h = n;
            }
    }
};
FramePool& Pool() {
    static FramePool p;
    return p;
}
}  // namespace

namespace detail {
// Rounds the size up to a bucket: 100 bytes gives (100 + 63) / 64 = 2, so the frame comes from
// heads[2].
void* RoutineFrameAlloc(std::size_t size) {
    std::size_t b = (size + FramePool::kGranule - 1) / FramePool::kGranule;
    if (b >= FramePool::kBuckets) return ::operator new(size);
    FramePool& p = Pool();
    if (FramePool::Node* n = p.heads[b]) {
        p.heads[b] = n->next;
        return n;
    }
    // Allocates the bucket's full size rather than the requested one, 128 bytes for a request of
    // 100, so that any later frame of the same bucket fits in the block.
    return ::operator new(b * FramePool::kGranule);
}
// The size must be the one given to RoutineFrameAlloc, since it alone selects the bucket or the
// plain heap.
void RoutineFrameFree(void* ptr, std::size_t size) noexcept {
    std::size_t b = (size + FramePool::kGranule - 1) / FramePool::kGranule;
    if (b >= FramePool::kBuckets) {
        ::operator delete(ptr);
        return;
    }
    FramePool& p = Pool();
    auto* n = static_cast<FramePool::Node*>(ptr);
    n->next = p.heads[b];
    p.heads[b] = n;
}
}  // namespace detail

// Rethrows to recover the exception's type for the log. The exception goes no further: the
// coroutine proceeds to its final suspend, so its slot is released and a waiting parent still
// continues.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("a routine ended with an exception: ") + e.what());
    } catch (...) {
        Log::Error("a routine ended with an exception");
    }
}

void Routine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    promise_type& pr = h.promise();
    std::coroutine_handle<> parent = pr.parent;
    // Copied out now because Finish() destroys the promise that holds them.
    std::uint32_t ps = pr.parentSlot, pg = pr.parentGen;
    Scheduler* s = CurrentScheduler();
    s->Finish(pr.slot);  // destroys this frame
    // The parent may have been stopped while the child ran, and its slot may even belong to
    // another routine by now; the generation check keeps a stale handle from being resumed.
    if (parent && s->Alive(ps, pg)) {
        s->SetRunning(ps, true);
        parent.resume();
    }
}

bool Routine::ChildAwaiter::await_suspend(std::coroutine_handle<promise_type> parent) {
    Scheduler* s = CurrentScheduler();
    std::uint32_t ps = parent.promise().slot;
    s->SetRunning(ps, false);
    if (s->ReapIfStopped(ps)) {
        child.destroy();
        return true;
    }
    promise_type& cp = child.promise();
    cp.parent = parent;
    cp.parentSlot = ps;
    cp.parentGen = s->Gen(ps);
    // The child gets the parent's owner, so StopAll() on that component reaches both.
    std::uint32_t slot = s->Register(child, s->Owner(ps));
    s->SetRunning(slot, true);
    child.resume();
    return true;
}

void WaitAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    Scheduler* s = CurrentScheduler();
    std::uint32_t slot = h.promise().slot;
    s->SetRunning(slot, false);
    if (s->ReapIfStopped(slot)) return;
    const TimeState& t = Engine::Current().time();
    double wake = 0.0;
    if (kind == WaitKind::Scaled) wake = t.time + seconds;
    if (kind == WaitKind::Real) wake = t.realtimeSinceStartup + seconds;
    // A frame wait made during a frame's ticks is for the next frame, not for the
    // resume pass later in the same one.
    if (kind == WaitKind::Frame) wake = static_cast<double>(t.frameCount);
    // Fixed waits keep a wake value of 0, which Resume() ignores for that kind.
    s->Wait(slot, kind, wake);
}

Scheduler::Scheduler() {
    records_.resize(1);  // slot 0 means none
    for (auto& w : waits_) w.reserve(64);
    scratch_.reserve(64);
}

Scheduler::~Scheduler() { DestroyAll(); }

void Scheduler::DestroyAll() {
    for (std::uint32_t i = 1; i < records_.size(); ++i)
        if (records_[i].alive) Kill(i);
    // Kill() leaves waiters queued, so the lists are emptied separately.
    for (auto& w : waits_) w.clear();
}

// A reused slot keeps the generation Finish() advanced, so ids from its previous use stay invalid.
std::uint32_t Scheduler::Register(Routine::Handle h, Component* owner) {
    std::uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(records_.size());
        records_.emplace_back();
    }
    Record& r = records_[slot];
    r.h = h;
    r.owner = owner;
    r.alive = true;
    r.running = false;
    r.stopRequested = false;
    h.promise().slot = slot;
    if (owner) owner->routines_.push_back(slot);
    return slot;
}

RoutineId Scheduler::Start(Routine r, Component* owner) {
    Routine::Handle h = r.Release();
    std::uint32_t slot = Register(h, owner);
    // The id is taken before resuming, as the routine may end inside resume() and advance the
    // generation. The caller can therefore receive an id that is already dead.
    RoutineId id{slot, records_[slot].gen};
    records_[slot].running = true;
    h.resume();  // runs up to its first wait, maybe to its end
    return id;
}

void Scheduler::Finish(std::uint32_t slot) {
    Record& r = records_[slot];
    if (r.owner) {
        auto& v = r.owner->routines_;
        if (auto it = std::find(v.begin(), v.end(), slot); it != v.end()) {
            *it = v.back();
            v.pop_back();
        }
    }
    // The frame is destroyed last: destructors of the routine's locals run then, and by that point
    // the record is already released and consistent.
    Routine::Handle h = r.h;
    r.h = {};
    r.alive = false;
    r.running = false;
    r.owner = nullptr;
    ++r.gen;
    free_.push_back(slot);
    if (h) h.destroy();
}

// A suspended routine is destroyed immediately. A running one is only flagged, and goes through
// Finish() when it next awaits or when it ends, whichever comes first.
void Scheduler::Kill(std::uint32_t slot) {
    Record& r = records_[slot];
    if (!r.alive) return;
    if (r.running) {
        // It is on the stack right now: it ends at its next wait.
        r.stopRequested = true;
        return;
    }
    Finish(slot);
}

void Scheduler::Stop(RoutineId id) {
    if (Alive(id.index, id.gen)) Kill(id.index);
}

void Scheduler::StopAll(Component* owner) {
    if (!owner) return;
    // Kill() edits owner->routines_; work on a copy of the slots.
    std::uint32_t local[16];
    std::vector<std::uint32_t> big;
    std::size_t n = owner->routines_.size();
    std::uint32_t* slots = local;
    if (n > 16) {
        big = owner->routines_;
        slots = big.data();
    } else {
        std::copy(owner->routines_.begin(), owner->routines_.end(), local);
    }
    for (std::size_t i = 0; i < n; ++i) Kill(slots[i]);
}

bool Scheduler::IsRunning(RoutineId id) const { return Alive(id.index, id.gen); }

// A routine with a stop requested counts as dead even while it is still executing. If slot 3 ends
// at generation 5, the record moves to 6 and an id of {3, 5} no longer matches.
bool Scheduler::Alive(std::uint32_t slot, std::uint32_t gen) const {
    return slot != 0 && slot < records_.size() && records_[slot].alive && records_[slot].gen == gen &&
           !records_[slot].stopRequested;
}
std::uint32_t Scheduler::Gen(std::uint32_t slot) const { return records_[slot].gen; }
Component* Scheduler::Owner(std::uint32_t slot) const { return records_[slot].owner; }
void Scheduler::SetRunning(std::uint32_t slot, bool running) { records_[slot].running = running; }

// Must be called once the routine is suspended, because it destroys the frame; on true the caller
// must not use that routine again.
bool Scheduler::ReapIfStopped(std::uint32_t slot) {
    if (!records_[slot].stopRequested) return false;
    Finish(slot);
    return true;
}

void Scheduler::Wait(std::uint32_t slot, WaitKind kind, double wakeAt) {
    waits_[static_cast<int>(kind)].push_back({slot, records_[slot].gen, wakeAt});
}

void Scheduler::Resume(WaitKind kind, double now) {
    auto& list = waits_[static_cast<int>(kind)];
    if (list.empty()) return;
    // Routines that wait again during this pass land in `list` for a later pass.
    scratch_.swap(list);
    list.clear();
    for (std::size_t i = 0; i < scratch_.size(); ++i) {
        Waiter w = scratch_[i];
        if (!Alive(w.slot, w.gen)) continue;
        // A frame wait made at frame 10 is not due in a pass with now = 10, but is with now = 11.
        // The small tolerance for timed waits absorbs floating-point rounding in the summed wake
        // time.
        bool due = kind == WaitKind::Fixed || (kind == WaitKind::Frame ? w.wakeAt < now : w.wakeAt <= now + 1e-9);
        if (!due) {
            list.push_back(w);
            continue;
        }
        // The reference is not used after resume(), since the routine may start others and make
        // records_ reallocate.
        Record& r = records_[w.slot];
        r.running = true;
        r.h.resume();
    }
    scratch_.clear();
}

std::size_t Scheduler::WaitingCount() const {
    // Stopped routines leave their entries until the next pass drops them.
    std::size_t n = 0;
    for (auto& list : waits_)
        for (const Waiter& w : list) n += Alive(w.slot, w.gen) ? 1 : 0;
    return n;
}

}  // namespace eng
