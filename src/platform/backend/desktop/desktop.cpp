#include "platform/backend/desktop/desktop.h"

#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "platform/kinds/audio.h"
#include "platform/backend/desktop/audio_out.h"
#include "platform/backend/desktop/gl.h"
#include "platform/backend/desktop/png_io.h"
#include "platform/backend/desktop/quiet_stderr.h"
#include "platform/backend/desktop/renderer.h"
#include "platform/base/log.h"
#include "platform/device/network_route.h"
#include "platform/kinds/presentation.h"
#include "platform/kinds/ui.h"

namespace eng {
namespace {

using Clock = std::chrono::steady_clock;
// Frame-rate figures leave out the first second: shaders compile and caches fill there.
constexpr double kWarmUp = 1.0;
// How often the window looks at the routing table.
constexpr double kRouteCheckSeconds = 1.0;
// A stick at rest reads a little off centre.
constexpr float kStickDeadZone = 0.25f;
// An arrow held aims wider the longer it is held, as a finger swiping further
// sideways would: a tap aims a little off the centre line, and the widest aim
// takes about half a second of holding.
constexpr float kArrowFirstPush = 0.15f;
constexpr float kArrowSecondsToFull = 0.55f;

float ArrowPush(std::chrono::steady_clock::duration held) {
    const float s = std::chrono::duration<float>(held).count();
    return std::clamp(kArrowFirstPush + (1.f - kArrowFirstPush) * s / kArrowSecondsToFull, 0.f, 1.f);
}

constexpr int kSamples = 4;

// Whether one of the script's events from `from` up to `to` sets the network.
bool ScriptSetsNetwork(const InputScript& script, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < script.events.size(); ++i)
        if (script.events[i].kind == InputEvent::Network) return true;
    return false;
}

// Mesa's rasterisers that run on the processor.
bool SoftwareRenderer() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!name) return true;
    std::string r = name;
    return r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos ||
           r.find("Software") != std::string::npos || r.find("swrast") != std::string::npos;
}

// Taken as the program starts (before main), for the time to the first frame.
const std::chrono::steady_clock::time_point kLaunch = std::chrono::steady_clock::now();

// The match is laid out for a phone held upright: 9 wide by 16 high, as tall
// as the desktop's usable area allows with room for the window's frame.
void PhoneShape(int& width, int& height) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) usable = {0, 0, 1280, 720};
    height = std::max(64, usable.h * 9 / 10);
    width = height * 9 / 16;
    if (width > usable.w) {
        width = std::max(64, usable.w * 9 / 10);
        height = width * 16 / 9;
    }
    width = std::max(width, 64);
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

DesktopDriver::DesktopDriver(Engine& engine, DesktopSettings settings)
    : Driver(engine), engine_(engine), settings_(std::move(settings)) {}

DesktopDriver::~DesktopDriver() {
    audio_.reset();
    for (void* pad : pads_) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad));
    pads_.clear();
    // GL objects go while their context is still current.
    renderer_.reset();
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    if (sdlStarted_) SDL_Quit();
}

bool DesktopDriver::Open(std::string& error) {
    // The sound device opens while the window is made: each takes a while, and
    // neither needs the other.
    audio_ = std::make_unique<desktop::AudioOut>();
    struct Joined {
        std::thread thread;
        ~Joined() {
            if (thread.joinable()) thread.join();
        }
    } audioOpening;
    if (!settings_.emptyWindow) audioOpening.thread = std::thread([audio = audio_.get()] { audio->OpenDevice(); });
    // Touches are handled as touches; SDL must not also replay them as a mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Without a display SDL would settle for an invisible off-screen window;
    // a person gets nothing from that. Asked for by name it is fine (tools).
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool chosen = driver && *driver;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!chosen && !(x11 && *x11) && !(wayland && *wayland)) {
        error = "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    int init;
    {
        desktop::QuietStderr quiet;
        init = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    }
    if (init != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    const std::string current = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!chosen && (current == "offscreen" || current == "dummy")) {
        error = "cannot open a window: the display" + std::string(x11 && *x11 ? " " + std::string(x11) : "") +
                " cannot be reached";
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // Full screen starts at the display's size: a window system that leaves the
    // resize to us (or is slow to send it) must not leave a phone-shaped corner.
    SDL_DisplayMode mode{};
    if (settings_.fullscreen && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        settings_.width = mode.w;
        settings_.height = mode.h;
    }
    if (settings_.width <= 0 || settings_.height <= 0) PhoneShape(settings_.width, settings_.height);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Smooth edges: four samples a pixel on a graphics card. A software
    // rasteriser pays about three times the frame for them, so a hidden probe
    // asks which one this is before the window is made (once, so tools that
    // look for the window find the one that stays).
    auto open = [&](bool multisample, Uint32 extra) -> bool {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample ? kSamples : 0);
        SDL_Window* w = SDL_CreateWindow(settings_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         settings_.width, settings_.height, flags | extra);
        if (!w) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        window_ = w;
        SDL_GLContext ctx = SDL_GL_CreateContext(w);
        if (!ctx) {
            error = std::string("cannot get an OpenGL 3.3 core context: ") + SDL_GetError();
            return false;
        }
        context_ = ctx;
        return true;
    };
    auto close = [&] {
        if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
        context_ = window_ = nullptr;
    };
    const bool multisample = open(true, SDL_WINDOW_HIDDEN) && !SoftwareRenderer();
    close();
    if (!open(multisample, 0)) return false;
    // Vsync where the display has it; the frame cap covers the rest.
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);

    renderer_ = std::make_unique<desktop::Renderer>();
    renderer_->SetFontFile(settings_.fontFile);
    if (!renderer_->Init(engine_.assetRoot(), error)) return false;
    // Without multisampling the edges are smoothed by a pass of our own instead.
    std::string smoothError;
    if (!renderer_->SetEdgeSmoothing(!multisample && settings_.smoothing && !settings_.emptyWindow, smoothError))
        Log::Warning("no edge smoothing: " + smoothError);
    edges_ = multisample ? "4x multisampling" : renderer_->edgeSmoothing() ? "smoothing pass" : "none";
    // A software rasteriser clears pixel by pixel, about as dear as drawing them.
    withoutClears_ = SoftwareRenderer() && !settings_.clearEachFrame;
    renderer_->SetAlternatingDepth(withoutClears_);
    // Uncapped, every frame counts: the rasteriser starts on the first half of
    // the scene while the rest is still being sent, for a little more CPU.
    renderer_->SetSplitFrames(!settings_.frameCap);
    // Before the first frame: a device that is missing says so in the log before the
    // game's first frame, so the window's event stream matches a headless replay of it.
    if (audioOpening.thread.joinable()) {
        audioOpening.thread.join();
        audio_->Open();
    }

    UpdateSize();
    return true;
}

void DesktopDriver::UpdateSize() {
    auto* w = static_cast<SDL_Window*>(window_);
    SDL_GetWindowSize(w, &winW_, &winH_);
    SDL_GL_GetDrawableSize(w, &drawW_, &drawH_);
    if (drawW_ <= 0 || drawH_ <= 0) {
        drawW_ = std::max(winW_, 1);
        drawH_ = std::max(winH_, 1);
    }
    engine_.SetScreenSize(drawW_, drawH_);
}

bool DesktopDriver::PressPause(Engine& engine) { return PressPauseControl(engine); }

void DesktopDriver::PollEvents() {
    SDL_Event ev;
    // Window points to drawable pixels, y flipped to the engine's bottom-left origin.
    auto toPixels = [&](int x, int y, float& px, float& py) {
        float sx = winW_ > 0 ? static_cast<float>(drawW_) / static_cast<float>(winW_) : 1.f;
        float sy = winH_ > 0 ? static_cast<float>(drawH_) / static_cast<float>(winH_) : 1.f;
        px = (static_cast<float>(x) + 0.5f) * sx;
        py = static_cast<float>(drawH_) - (static_cast<float>(y) + 0.5f) * sy;
    };
    // An arrow still held pushes further as time goes on.
    if (keyLeft_ != keyRight_) KeyAim();
    if (padLeft_ != padRight_) PadAim();
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT: quit_ = true; break;
            case SDL_WINDOWEVENT:
                switch (ev.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED: focusEvents_.push_back(true); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: focusEvents_.push_back(false); break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED: UpdateSize(); break;
                    // The window system may have redone the window's buffers.
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        if (renderer_) renderer_->ForgetWindow();
                        break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (ev.key.repeat) break;
                const bool down = ev.type == SDL_KEYDOWN;
                const bool focusShown = engine_.extension<UIFocus>().focused() != nullptr;
                switch (ev.key.keysym.sym) {
                    case SDLK_p:
                        if (down) controlEvents_.push_back({ControlEvent::Pause});
                        break;
                    // Escape goes back (closes a panel) or pauses: the engine's key.
                    case SDLK_ESCAPE: keyEvents_.push_back({kKeyEscape, down}); break;
                    case SDLK_TAB:
                        keyEvents_.push_back({(ev.key.keysym.mod & KMOD_SHIFT) ? kKeyBackTab : kKeyTab, down});
                        break;
                    case SDLK_UP: keyEvents_.push_back({kKeyUp, down}); break;
                    case SDLK_DOWN: keyEvents_.push_back({kKeyDown, down}); break;
                    case SDLK_SPACE: controlEvents_.push_back({ControlEvent::Swing, down}); break;
                    // Return presses the focused control while the focus shows, else it swings.
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER:
                        if (down ? focusShown : returnPresses_) {
                            returnPresses_ = down;
                            keyEvents_.push_back({kKeyReturn, down});
                        } else {
                            controlEvents_.push_back({ControlEvent::Swing, down});
                        }
                        break;
                    // The arrows aim; with the focus showing they move it sideways too.
                    case SDLK_LEFT:
                        keyLeft_ = down;
                        keySince_ = Clock::now();
                        KeyAim();
                        if (focusShown) keyEvents_.push_back({kKeyLeft, down});
                        break;
                    case SDLK_RIGHT:
                        keyRight_ = down;
                        keySince_ = Clock::now();
                        KeyAim();
                        if (focusShown) keyEvents_.push_back({kKeyRight, down});
                        break;
                    // Any other key goes to the engine as a key (SDL's codes are ASCII for letters).
                    default: keyEvents_.push_back({static_cast<int>(ev.key.keysym.sym), down}); break;
                }
                break;
            }
            case SDL_CONTROLLERDEVICEADDED: OpenPad(ev.cdevice.which); break;
            case SDL_CONTROLLERDEVICEREMOVED: ClosePad(ev.cdevice.which); break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                const bool down = ev.type == SDL_CONTROLLERBUTTONDOWN;
                const bool focusShown = engine_.extension<UIFocus>().focused() != nullptr;
                switch (ev.cbutton.button) {
                    // A presses the focused control while the focus shows, else it swings.
                    case SDL_CONTROLLER_BUTTON_A:
                        if (down ? focusShown : padAPresses_) {
                            padAPresses_ = down;
                            keyEvents_.push_back({kKeyReturn, down});
                        } else {
                            controlEvents_.push_back({ControlEvent::Swing, down});
                        }
                        break;
                    case SDL_CONTROLLER_BUTTON_B: keyEvents_.push_back({kKeyEscape, down}); break;
                    case SDL_CONTROLLER_BUTTON_DPAD_UP: keyEvents_.push_back({kKeyUp, down}); break;
                    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: keyEvents_.push_back({kKeyDown, down}); break;
                    case SDL_CONTROLLER_BUTTON_START:
                        if (down) controlEvents_.push_back({ControlEvent::Pause});
                        break;
                    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                        padLeft_ = down;
                        padSince_ = Clock::now();
                        PadAim();
                        if (focusShown) keyEvents_.push_back({kKeyLeft, down});
                        break;
                    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                        padRight_ = down;
                        padSince_ = Clock::now();
                        PadAim();
                        if (focusShown) keyEvents_.push_back({kKeyRight, down});
                        break;
                    default: break;
                }
                break;
            }
            case SDL_CONTROLLERAXISMOTION:
                if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                    stickX_ = static_cast<float>(ev.caxis.value) / 32767.f;
                    PadAim();
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
                if (finger_ >= 0) break;  // a finger has the pointer
                float x, y;
                toPixels(ev.button.x, ev.button.y, x, y);
                mouseHeld_ = ev.type == SDL_MOUSEBUTTONDOWN;
                pointerEvents_.push_back({mouseHeld_ ? PointerEvent::Down : PointerEvent::Up, x, y});
                break;
            }
            case SDL_MOUSEMOTION: {
                if (ev.motion.which == SDL_TOUCH_MOUSEID || finger_ >= 0) break;
                float x, y;
                toPixels(ev.motion.x, ev.motion.y, x, y);
                pointerEvents_.push_back({PointerEvent::Move, x, y});
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                if (ev.type == SDL_FINGERDOWN) ++touches_;
                if (ev.type == SDL_FINGERUP) touches_ = std::max(0, touches_ - 1);
                const auto id = static_cast<std::int64_t>(ev.tfinger.fingerId);
                if (ev.type == SDL_FINGERDOWN && finger_ < 0 && !mouseHeld_) finger_ = id;
                if (id != finger_) break;
                float x = ev.tfinger.x * static_cast<float>(drawW_);
                float y = (1.f - ev.tfinger.y) * static_cast<float>(drawH_);
                PointerEvent::Kind k = ev.type == SDL_FINGERDOWN ? PointerEvent::Down
                                       : ev.type == SDL_FINGERUP ? PointerEvent::Up
                                                                 : PointerEvent::Move;
                pointerEvents_.push_back({k, x, y});
                if (ev.type == SDL_FINGERUP) finger_ = -1;
                break;
            }
            default: break;
        }
    }
}

void DesktopDriver::SendAim(float x, float& last) {
    // Only a change is worth an event (a held arrow would send one every frame).
    if (x == last || (std::fabs(x - last) < 0.01f && x != 0.f && std::fabs(x) < 1.f)) return;
    last = x;
    controlEvents_.push_back({ControlEvent::Aim, false, x});
}

void DesktopDriver::KeyAim() {
    const float dir = (keyRight_ ? 1.f : 0.f) - (keyLeft_ ? 1.f : 0.f);
    SendAim(dir == 0.f ? 0.f : dir * ArrowPush(Clock::now() - keySince_), keyAim_);
}

void DesktopDriver::PadAim() {
    // The stick past its dead zone, scaled so the zone's edge is no push: it aims
    // as far as it is pushed. The pad's arrows push like the arrow keys.
    float x = 0.f;
    if (std::fabs(stickX_) > kStickDeadZone)
        x = std::clamp((std::fabs(stickX_) - kStickDeadZone) / (1.f - kStickDeadZone), 0.f, 1.f) * (stickX_ < 0.f ? -1.f : 1.f);
    if (padLeft_ != padRight_) x = (padRight_ ? 1.f : -1.f) * ArrowPush(Clock::now() - padSince_);
    SendAim(x, padAim_);
}

void DesktopDriver::OpenPad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        Log::Warning(std::string("cannot open the game pad: ") + SDL_GetError());
        return;
    }
    pads_.push_back(pad);
    const char* name = SDL_GameControllerName(pad);
    Log::Info(std::string("game pad: ") + (name ? name : "unnamed"));
}

void DesktopDriver::ClosePad(int instanceId) {
    for (auto it = pads_.begin(); it != pads_.end(); ++it) {
        auto* pad = static_cast<SDL_GameController*>(*it);
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == instanceId) {
            SDL_GameControllerClose(pad);
            pads_.erase(it);
            // A pad pulled out mid-swing lets go, so the pointer is not held for ever.
            controlEvents_.push_back({ControlEvent::Swing, false});
            stickX_ = 0.f;
            padLeft_ = padRight_ = false;
            PadAim();
            return;
        }
    }
}

void DesktopDriver::Poll(DriverInput& in) {
    for (const PointerEvent& e : pointerEvents_) in.Pointer(e);
    pointerEvents_.clear();
    for (const ControlEvent& e : controlEvents_) in.Control(e);
    controlEvents_.clear();
    in.SetTouchCount(finger_ >= 0 ? std::max(touches_, 1) : -1);
    for (bool f : focusEvents_) in.Focus(f);
    focusEvents_.clear();
    for (const auto& [code, down] : keyEvents_) in.Key(code, down);
    keyEvents_.clear();
    const double now = std::chrono::duration<double>(frameStart_ - start_).count();
    if (now >= nextRouteCheck_ && !scriptedNetwork_) {
        nextRouteCheck_ = now + kRouteCheckSeconds;
        const bool reachable = MachineHasDefaultRoute();
        if (reachable != engine_.networkReachable()) in.Network(reachable);
    }
    if (settings_.script) {
        const std::size_t from = scriptNext_;
        FeedScript(*settings_.script, scriptNext_, engine_.time().frameCount + 1,
                   engine_.time().unscaledTime + 1.0 / static_cast<double>(settings_.fps), in);
        scriptedNetwork_ = scriptedNetwork_ || ScriptSetsNetwork(*settings_.script, from, scriptNext_);
    }
}

void DesktopDriver::Render() {
    if (renderer_) RenderFrame();
}

void DesktopDriver::RenderFrame() {
    SwapPending();
    if (settings_.emptyWindow)
        renderer_->Clear(drawW_, drawH_);
    else
        renderer_->Draw(engine_, drawW_, drawH_, redraw_ ? 0.f : engine_.time().deltaTime,
                        redraw_ ? 0.f : engine_.time().unscaledDeltaTime);
    sceneDrawn_ = engine_.activeSceneName();
    ++framesDrawn_;
    if (captureThisFrame_ && !captured_) {
        captured_ = true;
        if (!Capture(captureError_) && captureError_.empty()) captureError_ = "screenshot failed";
    }
}

bool DesktopDriver::Capture(std::string& error) {
    desktop::RgbaImage img;
    img.width = drawW_;
    img.height = drawH_;
    img.pixels.resize(static_cast<std::size_t>(drawW_) * static_cast<std::size_t>(drawH_) * 4);
    std::vector<std::uint8_t> raw(img.pixels.size());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, drawW_, drawH_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // GL rows run bottom-up, PNG rows top-down; the window is opaque.
    const std::size_t stride = static_cast<std::size_t>(drawW_) * 4;
    for (int y = 0; y < drawH_; ++y)
        std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(drawH_ - 1 - y) * stride), stride,
                    img.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * stride));
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return desktop::WritePng(settings_.screenshot, img, error);
}

bool DesktopDriver::NextFrame(float& dt) {
    if (!window_ || !captureError_.empty()) return false;
    const Clock::time_point now = Clock::now();
    if (frame_ == 0) {
        start_ = last_ = measureStart_ = now;
        cpuStart_ = CpuSeconds();
        if (settings_.emptyWindow) {
            RunEmpty();
            return false;
        }
    }
    if (settings_.frames && frame_ >= *settings_.frames) return false;
    if (frame_ > 0 && settings_.frameCap)
        Pace(engine_.time().targetFrameRate > 0 ? engine_.time().targetFrameRate : 60);
    frameStart_ = Clock::now();
    if (settings_.seconds && std::chrono::duration<double>(frameStart_ - start_).count() >= *settings_.seconds)
        return false;
    PollEvents();
    if (quit_) return false;
    // The drawable can change without an event reaching us first (full screen
    // granted late, a scale change): every frame draws at its current size.
    {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
        if (w > 0 && h > 0 && (w != drawW_ || h != drawH_)) UpdateSize();
    }
    dt = frame_ == 0 ? 0.f : std::chrono::duration<float>(frameStart_ - last_).count();
    if (settings_.script) dt = 1.f / settings_.fps;
    last_ = frameStart_;
    ++frame_;
    captureThisFrame_ = !settings_.screenshot.empty() && settings_.frames && frame_ == *settings_.frames;
    return true;
}

void DesktopDriver::Present() {
    audio_->Update(engine_.extension<AudioMixer>());
    // A scene that loaded at the end of this frame (the boot scene opens the
    // match at the end of its first) is what is shown now, not the one that
    // just left, which may have nothing to show.
    if (renderer_ && !settings_.emptyWindow && engine_.activeSceneName() != sceneDrawn_) {
        if (captureThisFrame_) captured_ = false;
        redraw_ = true;
        RenderFrame();
        redraw_ = false;
    }
    if (!captureError_.empty()) return;  // the next NextFrame ends the run
    // Uncapped, the frame is handed to the rasteriser now and shown just before
    // the next one is drawn, so the game's next update runs while it is
    // rasterised instead of after. Capped, the wait for the next frame comes
    // first, so it is shown at once.
    swapPending_ = true;
    if (settings_.frameCap)
        SwapPending();
    else
        glFlush();
}

void DesktopDriver::SwapPending() {
    if (!swapPending_) return;
    swapPending_ = false;
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
    CountFrame();
}

void DesktopDriver::CountFrame() {
    if (firstFrameMs_ < 0 && !settings_.emptyWindow) {
        firstFrameMs_ = std::chrono::duration<double, std::milli>(Clock::now() - kLaunch).count();
        renderer_->CompileRemainingShaders();
    }
    if (firstFrameMs_ < 0) firstFrameMs_ = std::chrono::duration<double, std::milli>(Clock::now() - kLaunch).count();
    if (measuring_) {
        ++measureFrames_;
        lastCounted_ = Clock::now();
        drawCallSum_ += renderer_->drawCalls();
    } else if (std::chrono::duration<double>(Clock::now() - start_).count() >= kWarmUp) {
        measuring_ = true;
        measureStart_ = Clock::now();
        cpuStart_ = CpuSeconds();
    }
}

void DesktopDriver::RunEmpty() {
    auto* window = static_cast<SDL_Window*>(window_);
    for (long long frame = 1;; ++frame) {
        if (settings_.frames && frame > *settings_.frames) break;
        const Clock::time_point frameStart = Clock::now();
        if (settings_.seconds && std::chrono::duration<double>(frameStart - start_).count() >= *settings_.seconds) break;
        PollEvents();
        if (quit_) break;
        captureThisFrame_ = !settings_.screenshot.empty() && settings_.frames && frame == *settings_.frames;
        RenderFrame();
        if (!captureError_.empty()) return;
        SDL_GL_SwapWindow(window);
        CountFrame();
        if (settings_.frameCap) Pace(engine_.time().targetFrameRate > 0 ? engine_.time().targetFrameRate : 60);
    }
}

void DesktopDriver::Pace(int target) {
    // Past this much behind (a stall: the window dragged, the machine busy), the frames
    // are counted from now again rather than run back to back to make up the time.
    constexpr double kStallSeconds = 0.25;
    const Clock::time_point now = Clock::now();
    if (target != paceRate_ || pacedFrames_ == 0) {
        paceRate_ = target;
        paceAnchor_ = now;
        pacedFrames_ = 0;
        // The first frame of a stretch waits a whole frame from the one before it.
        if (frameStart_ != Clock::time_point{}) paceAnchor_ = std::min(now, frameStart_);
    }
    ++pacedFrames_;
    const Clock::time_point deadline =
        paceAnchor_ + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(static_cast<double>(pacedFrames_) / target));
    if (std::chrono::duration<double>(now - deadline).count() > kStallSeconds) {
        paceAnchor_ = now;
        pacedFrames_ = 0;
        return;
    }
    std::this_thread::sleep_until(deadline);
}

int DesktopDriver::Finish(int code) {
    SwapPending();
    if (!captureError_.empty()) {
        std::fprintf(stderr, "tennis: %s\n", captureError_.c_str());
        return 1;
    }
    // A run that ends before its screenshot frame (window closed, --seconds) keeps the last frame.
    if (!settings_.screenshot.empty() && !captured_ && code == 0 && framesDrawn_ > 0) {
        captureThisFrame_ = true;
        RenderFrame();
        if (!captureError_.empty()) {
            std::fprintf(stderr, "tennis: %s\n", captureError_.c_str());
            return 1;
        }
    }
    if (settings_.stats) Stats();
    return code;
}

void DesktopDriver::Stats() {
    // Up to the last frame shown: the wait for a frame that never came is no frame's time.
    double wall =
        std::chrono::duration<double>((measureFrames_ > 0 ? lastCounted_ : Clock::now()) - measureStart_).count();
    double cpu = CpuSeconds() - cpuStart_;
    char line[256];
    if (measuring_ && measureFrames_ > 0 && wall > 0)
        std::snprintf(line, sizeof line,
                      "frame stats: %lld frames in %.2f s after warm-up, %.1f frames a second, %.2f s CPU a second, "
                      "%.1f draw calls a frame, %dx%d",
                      measureFrames_, wall, static_cast<double>(measureFrames_) / wall, cpu / wall,
                      static_cast<double>(drawCallSum_) / static_cast<double>(measureFrames_), drawW_, drawH_);
    else
        std::snprintf(line, sizeof line, "frame stats: the run was shorter than the %.0f s warm-up", kWarmUp);
    Log::Info(line);
    std::snprintf(line, sizeof line, "frame stats: first frame presented %.0f ms after launch", firstFrameMs_);
    Log::Info(line);
    Log::Info("frame stats: edges smoothed by " + edges_);
    Log::Info(std::string("frame stats: window ") + (withoutClears_ ? "drawn without clears" : "cleared each frame"));
}

std::unique_ptr<Driver> OpenDesktopDriver(Engine& engine, DesktopSettings settings, std::string& error) {
    auto d = std::make_unique<DesktopDriver>(engine, std::move(settings));
    if (!d->Open(error)) return nullptr;
    return d;
}

bool HasDesktopDriver() { return true; }

}  // namespace eng
