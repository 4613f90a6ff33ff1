// The desktop front end: an SDL2 window with an OpenGL 3.3 core context, the
// renderer, OpenAL sound, and mouse, touch, keyboard and window events fed to
// the engine. Frames run on wall-clock time, capped at the target frame rate
// (60 when the game sets none) on absolute deadlines, with vsync where the
// display offers it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/driver.h"
#include "platform/core/engine.h"

namespace eng::desktop {
class Renderer;
class AudioOut;
}  // namespace eng::desktop

namespace eng {

struct DesktopSettings {
    int width = 0, height = 0;  // 0: the phone's portrait shape (9:16), as large as the desktop allows
    bool fullscreen = false;
    std::optional<long long> frames;  // stop after this many frames
    std::optional<double> seconds;    // stop after this much wall-clock time
    std::string screenshot;           // PNG of the last frame (frame `frames` when given)
    std::string fontFile;             // "" finds the default face through fontconfig
    bool frameCap = true;
    bool stats = false;        // log frame rate, CPU time and draw calls at the end
    bool emptyWindow = false;  // only clear and swap: what the window alone costs
    bool smoothing = false;    // the smoothing pass where the window got no multisampling
    bool clearEachFrame = false;  // clear before every frame on a software rasteriser too
    std::string title = "Tennis";
    // A pointer script, as headless takes it. With one the frames run on the
    // fixed time of `fps` instead of the clock, so a scripted run draws the
    // same match every time (the window's own pointer still works alongside).
    std::optional<InputScript> script;
    float fps = 60.f;
};

class DesktopDriver : public Driver {
public:
    DesktopDriver(Engine& engine, DesktopSettings settings);
    ~DesktopDriver() override;

    // Opens the window, the GL context, the renderer and the sound device.
    // False with a one-line reason (no display, no OpenGL 3.3).
    bool Open(std::string& error);

    bool NextFrame(float& dt) override;
    void Poll(DriverInput& in) override;
    void Render() override;
    void Present() override;
    int Finish(int code) override;

    // What P, Escape and a pad's Start do (through the driver input): PressPauseControl.
    static bool PressPause(Engine& engine);

private:
    using Clock = std::chrono::steady_clock;
    void PollEvents();
    void KeyAim();
    void PadAim();
    void SendAim(float x, float& last);
    void OpenPad(int deviceIndex);
    void ClosePad(int instanceId);
    void UpdateSize();
    void RenderFrame();
    bool Capture(std::string& error);
    // Clears and swaps until a limit: what the window alone costs.
    void RunEmpty();
    void CountFrame();
    // Shows the frame drawn last, if it still waits to be shown.
    void SwapPending();
    void Stats();
    // Waits for the next frame's deadline at `target` frames a second.
    void Pace(int target);

    Engine& engine_;
    DesktopSettings settings_;
    void* window_ = nullptr;   // SDL_Window
    void* context_ = nullptr;  // SDL_GLContext
    bool sdlStarted_ = false;
    std::unique_ptr<desktop::Renderer> renderer_;
    std::unique_ptr<desktop::AudioOut> audio_;
    int drawW_ = 0, drawH_ = 0, winW_ = 0, winH_ = 0;
    bool quit_ = false;
    bool swapPending_ = false;

    // What the window saw, for the next frame's input.
    std::vector<PointerEvent> pointerEvents_;
    std::vector<bool> focusEvents_;
    std::vector<std::pair<int, bool>> keyEvents_;
    // Keyboard and game pad: Space or Return and the pad's A swing, the arrow
    // keys, the pad's arrows and its left stick aim.
    std::vector<ControlEvent> controlEvents_;
    std::vector<void*> pads_;  // SDL_GameController
    // Return or A went down on the focused control, so its release goes there too.
    bool returnPresses_ = false, padAPresses_ = false;
    bool keyLeft_ = false, keyRight_ = false, padLeft_ = false, padRight_ = false;
    Clock::time_point keySince_, padSince_;  // when the arrow now held went down
    float keyAim_ = 0.f, padAim_ = 0.f;      // the aim each last sent
    float stickX_ = 0.f;
    std::int64_t finger_ = -1;  // the touch that acts as the pointer, -1 for none
    int touches_ = 0;
    bool mouseHeld_ = false;
    double nextRouteCheck_ = 0.0;  // seconds of the run
    // An input script said whether the network is there: its word stands, and
    // the routing table is no longer asked.
    bool scriptedNetwork_ = false;

    // Pacing and the frame-rate figures.
    long long frame_ = 0;
    Clock::time_point start_, last_, frameStart_, measureStart_, lastCounted_;
    double cpuStart_ = 0.0;
    bool measuring_ = false;
    long long measureFrames_ = 0;
    long long drawCallSum_ = 0;
    double firstFrameMs_ = -1.0;  // launch to the first presented frame
    // Frame k of a paced stretch starts at paceAnchor_ + k / paceRate_ seconds, so a
    // late wake-up shortens the next wait instead of pushing every later frame back.
    Clock::time_point paceAnchor_;
    long long pacedFrames_ = 0;
    int paceRate_ = 0;

    std::size_t scriptNext_ = 0;
    std::string sceneDrawn_;  // the scene the last drawing showed
    bool redraw_ = false;     // drawing the same frame again, after a scene load
    long long framesDrawn_ = 0;
    bool captureThisFrame_ = false;
    bool captured_ = false;
    std::string edges_;  // how edges are smoothed, for the stats
    bool withoutClears_ = false;  // the renderer draws every pixel anew instead of clearing
    std::string captureError_;
};

// The window driver, opened; nullptr with a one-line reason in `error`. A build
// without the desktop front end has no window and always says so.
std::unique_ptr<Driver> OpenDesktopDriver(Engine& engine, DesktopSettings settings, std::string& error);
// Whether this build has the desktop front end.
bool HasDesktopDriver();

}  // namespace eng
