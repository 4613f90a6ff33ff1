// One small interface between the engine and whatever drives it: the headless
// driver, the window and the simulated player all meet the engine here.
//
// A front end (`Driver`) paces the frames, reports what it saw (the pointer's
// raw events, focus, network reachability) and presents each frame. Anything
// that plays on top of it (`InputSource`: the simulated player, a test's finger)
// adds its input through the same `DriverInput`. `FrameLoop` runs the frame in
// one order for all of them, so the headless run, the window and autoplay turn
// pointer events into down, held and up by one path.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/core/engine.h"

namespace eng {

// A raw pointer event in pixels, origin bottom-left. A move with no press
// before it moves a hovering pointer (a mouse over the window); it presses nothing.
struct PointerEvent {
    enum Kind { Down, Move, Up } kind = Move;
    float x = 0.f, y = 0.f;
};

// A play control of a game pad or the keyboard, as the front end saw it.
//   Swing  the touch: pressed is the finger going down, released is the swipe
//   Aim    the stick's or arrow keys' sideways push, -1 (left) .. 1 (right)
//   Pause  presses the game's pause control
struct ControlEvent {
    enum Kind { Swing, Aim, Pause } kind = Swing;
    bool pressed = false;  // Swing
    float value = 0.f;     // Aim
};

// Where the controls put the pointer. A swing touches down at `anchor` (a share
// of the screen, from the bottom left) and its release swipes up by `rise` pixels
// and sideways by the aim times `travel`, so a full push aims as far as a finger
// can and the power bar's fill is read at the press, as for a finger. `travel` is
// the match's sideways swipe to its widest aim (its aim range over its swipe
// sensitivity, 1.9 / 0.0317), so half a push aims half as wide, as half that swipe would.
struct ControlLayout {
    float anchorX = 0.5f, anchorY = 0.3f;
    float rise = 80.f;
    float travel = 60.f;
};

// Watches everything that reaches the engine through a frame loop's driver
// input, in the order it arrives (a recording of the run).
class InputTap {
public:
    virtual ~InputTap() = default;
    virtual void Pointer(const PointerEvent&) {}
    virtual void TouchCount(int) {}
    virtual void Focus(bool) {}
    virtual void Network(bool) {}
    virtual void Key(int /*code*/, bool /*down*/) {}
    virtual void Control(const ControlEvent&) {}
    // An input script closed the advert on screen.
    virtual void CloseAdvert() {}
    // The frame's input is complete and it runs with frame time `dt`.
    virtual void FrameInput(float /*dt*/) {}
    // The engine's frame is over.
    virtual void AfterFrame() {}
};

// Key codes the front ends share (a letter or digit is its lower-case ASCII code;
// the arrows have the window library's codes).
constexpr int kKeyTab = 9;
constexpr int kKeyReturn = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeyRight = 0x4000004F;
constexpr int kKeyLeft = 0x40000050;
constexpr int kKeyDown = 0x40000051;
constexpr int kKeyUp = 0x40000052;
constexpr int kKeyBackTab = 0x4000009A;  // Shift and Tab

// What reaches the engine before a frame.
class DriverInput {
public:
    explicit DriverInput(Engine& engine) : engine_(engine) {}

    void Pointer(PointerEvent e);
    // For a source that knows where the pointer is and whether it is held rather
    // than its events (the simulated player): the event that gets there.
    void PointerState(bool held, float x, float y);
    // Fingers on the screen while a finger acts as the pointer; -1 counts the pointer alone.
    void SetTouchCount(int n);
    void Focus(bool hasFocus);
    void Network(bool reachable);
    // A key pressed or released; what it does is the key handler's business
    // (without one, PressUiKey).
    void Key(int code, bool down);
    void SetKeyHandler(std::function<void(int code, bool down)> handler) { keyHandler_ = std::move(handler); }
    // Whoever watches the input (a recording), or nullptr.
    void SetTap(InputTap* tap) { tap_ = tap; }
    // A muted input drops everything (a front end's own input while a replay plays).
    void SetMuted(bool muted) { muted_ = muted; }
    // A pad's or the keyboard's control: it becomes pointer events here, so the
    // game sees a touch and a swipe as from a finger. While the controls hold the
    // pointer the front end's own pointer events wait, and a control's press
    // while a mouse or finger holds it is dropped.
    void Control(ControlEvent e);
    void SetControlLayout(ControlLayout layout) { layout_ = layout; }
    const ControlLayout& controlLayout() const { return layout_; }
    float aim() const { return aim_; }
    // An input script's {"advert": "close"}: closes the advert on screen, as its close control does.
    void CloseAdvert();
    // For script lines that speak to a platform stand-in.
    Engine& engine() { return engine_; }

    // Hands this frame's share of the pointer events to the engine. Moves
    // coalesce; a press or a release ends the share, so a quick click still
    // reads as a press on one frame and a release on the next.
    void Apply();
    // The state after every queued event.
    bool heldAfterQueue() const { return queuedHeld_; }
    std::size_t queued() const { return queue_.size(); }

private:
    bool ApplyControls();
    Engine& engine_;
    std::deque<PointerEvent> queue_;
    std::deque<ControlEvent> controls_;
    ControlLayout layout_;
    float aim_ = 0.f;
    bool controlHeld_ = false;  // a swing holds the pointer
    bool swipeMoved_ = false;   // the swipe's move was handed over; its release follows
    bool held_ = false, queuedHeld_ = false;
    float x_ = 0.f, y_ = 0.f;
    int touches_ = -1;
    InputTap* tap_ = nullptr;
    bool muted_ = false;
    std::function<void(int, bool)> keyHandler_;
};

// What the window's pause keys and a pad's Start do: clicks the first button
// whose click list calls the game's pause control (named by the "Presentation"
// resource), else calls the first component offering a call by that name.
// False when the scene has neither or the game names no pause control.
bool PressPauseControl(Engine& engine);

// What a key does without a key handler, in every front end alike: Tab, Shift
// and Tab and the arrows move the UI focus (UIFocus), Return presses the
// focused control, Escape presses the panel's way back or else, like P, the
// pause control. False when the key did nothing.
bool PressUiKey(Engine& engine, int code);

// Input played on top of a front end's own.
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual void BeforeFrame(DriverInput& in) = 0;
    // True once it has played to its end: the run ends.
    virtual bool done() const { return false; }
};

class Driver;

// Runs a driver's frames: pacing, the driver's input and the sources' on top,
// the engine's frame (which renders through the driver), presentation.
class FrameLoop {
public:
    FrameLoop(Engine& engine, Driver& driver);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    void AddSource(InputSource* s);
    void RemoveSource(InputSource* s);
    // One frame: pacing, input, the engine's frame, presentation. False when
    // the run is over (the driver ended it, a source is done, a data file failed).
    bool Step();
    // Steps until the run is over; the exit code (1 after a failed data file).
    int Run();
    DriverInput& input() { return input_; }
    // Watches the input and the frames (a recording); nullptr stops it.
    void SetTap(InputTap* tap);

private:
    Engine& engine_;
    Driver& driver_;
    DriverInput input_;
    std::vector<InputSource*> sources_;
    InputTap* tap_ = nullptr;
};

// A front end.
class Driver {
public:
    explicit Driver(Engine& engine) : loop_(engine, *this) {}
    virtual ~Driver() = default;
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;
    // The one frame loop, the same for every front end.
    FrameLoop& loop() { return loop_; }

    // Frame pacing: waits until the next frame is due and gives its frame time
    // in seconds. False ends the run (a frame limit, the window closed).
    virtual bool NextFrame(float& dt) = 0;
    // What the front end saw since the last frame.
    virtual void Poll(DriverInput& in) = 0;
    // Presentation: draws at the frame's render step (only reading the game's
    // state), and shows the picture once the frame is over.
    virtual void Render() {}
    virtual void Present() {}
    // The run is over; gives the exit code, the loop's own unless the front end failed.
    virtual int Finish(int code) { return code; }

private:
    FrameLoop loop_;
};

}  // namespace eng
