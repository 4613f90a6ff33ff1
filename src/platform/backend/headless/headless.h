// The headless front end: fixed frame time, pointer input from a script, no window.
#pragma once

#include <string>
#include <vector>

#include "platform/driver.h"
#include "platform/core/engine.h"

namespace eng {

// One line of an input script (JSON lines):
//   {"screen": [1080, 1920]}
//   {"frame": 10, "down": [540, 300]}
//   {"time": 1.5, "move": [600, 400]}
//   {"frame": 30, "up": [600, 400]}
//   {"time": 12.0, "focus": false}     the app loses (true: regains) focus
//   {"time": 3.0, "network": false}    the device goes offline (true: online)
//   {"time": 20.0, "advert": "close"}  the shown advert is closed (a rewarded one
//                                      before its reward grants nothing)
// A frame counts from 1; a time is unscaled seconds since start, applied on the
// first frame that reaches it. Positions are pixels, origin bottom-left. A "move"
// with no "down" before it is a hovering pointer, as a mouse over the window.
struct InputEvent {
    enum Kind { Down, Move, Up, Focus, Network, CloseAdvert } kind = Down;
    long long frame = -1;
    double time = -1.0;
    float x = 0.f, y = 0.f;
    bool on = true;  // Focus and Network: the new state
};

struct InputScript {
    int screenWidth = 0, screenHeight = 0;  // 0: leave the engine's
    std::vector<InputEvent> events;
    // False with a one-line message in `error` on an unreadable or bad file.
    bool Load(const std::string& file, std::string& error);
    bool Parse(const std::string& text, const std::string& file, std::string& error);
};

// Hands every event of `script` due by `frame` (or by unscaled `time`) to the
// driver input, from `next` on, and moves `next` past them.
void FeedScript(const InputScript& script, std::size_t& next, long long frame, double time, DriverInput& in);

class HeadlessDriver : public Driver {
public:
    HeadlessDriver(Engine& engine, float fps = 60.f);
    void SetScript(InputScript script);
    // Plays on top of the script before each frame: a simulated player, a test's finger.
    void AddSource(InputSource* s) { loop().AddSource(s); }
    void RemoveSource(InputSource* s) { loop().RemoveSource(s); }
    // A run of `Run()` stops after this many frames; -1 (the default) runs until a source is done.
    void SetFrameLimit(long long frames) { limit_ = frames; }
    // One frame: applies the script's events for it, then runs the engine frame.
    void Step() { loop().Step(); }
    void RunFrames(long long n);
    void RunSeconds(double s);
    // Frames until the limit, a source is done or a data file fails; the exit code.
    int Run() { return loop().Run(); }
    float frameTime() const { return dt_; }
    // A data file failed: the run stops early.
    bool stopped() const { return engine_.failed(); }

    bool NextFrame(float& dt) override;
    void Poll(DriverInput& in) override;

private:
    Engine& engine_;
    float dt_;
    InputScript script_;
    std::size_t next_ = 0;
    long long limit_ = -1, ran_ = 0;
};

}  // namespace eng
