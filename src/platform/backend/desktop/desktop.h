// The desktop front end: an SDL2 window with an OpenGL 3.3 core context, the
// renderer, OpenAL sound, and mouse, touch, keyboard and window events fed to
// the engine. Frames run on wall-clock time, capped at the target frame rate
// (60 when the game sets none), with vsync where the display offers it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend/headless/headless.h"
#include "platform/engine.h"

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
    std::string title = "Tennis";
    // A pointer script, as headless takes it. With one the frames run on the
    // fixed time of `fps` instead of the clock, so a scripted run draws the
    // same match every time (the window's own pointer still works alongside).
    std::optional<InputScript> script;
    float fps = 60.f;
};

class DesktopDriver {
public:
    DesktopDriver(Engine& engine, DesktopSettings settings);
    ~DesktopDriver();
    DesktopDriver(const DesktopDriver&) = delete;
    DesktopDriver& operator=(const DesktopDriver&) = delete;

    // Opens the window, the GL context, the renderer and the sound device.
    // False with a one-line reason (no display, no OpenGL 3.3).
    bool Open(std::string& error);
    // Runs frames until the window closes or a limit is reached; the exit code.
    int Run();

    // What P and Escape do: the first button whose click list calls "Pause",
    // else the first component offering a call named "Pause". False when the
    // scene has neither.
    static bool PressPause(Engine& engine);

private:
    struct PointerEvent {
        enum Kind { Down, Move, Up } kind;
        float x, y;
    };
    void PollEvents();
    void ApplyPointer();
    void ApplyScript(long long frame, double time);
    void UpdateSize();
    void RenderFrame();
    bool Capture(std::string& error);

    Engine& engine_;
    DesktopSettings settings_;
    void* window_ = nullptr;   // SDL_Window
    void* context_ = nullptr;  // SDL_GLContext
    bool sdlStarted_ = false;
    std::unique_ptr<desktop::Renderer> renderer_;
    std::unique_ptr<desktop::AudioOut> audio_;
    int drawW_ = 0, drawH_ = 0, winW_ = 0, winH_ = 0;
    bool quit_ = false;

    // Pointer: at most one press or release reaches each frame, as headless.
    std::deque<PointerEvent> pointerQueue_;
    bool held_ = false;
    float px_ = 0.f, py_ = 0.f;
    std::int64_t finger_ = -1;  // the touch that acts as the pointer, -1 for none
    int touches_ = 0;
    bool mouseHeld_ = false;

    std::size_t scriptNext_ = 0;
    bool redraw_ = false;  // drawing the same frame again, after a scene load

    long long framesDrawn_ = 0;
    bool captureThisFrame_ = false;
    bool captured_ = false;
    std::string captureError_;
};

}  // namespace eng
