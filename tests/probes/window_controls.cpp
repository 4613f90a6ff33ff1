// A test's player at the window with a game pad or a keyboard: it opens the
// match in the window and plays it from SDL's side, a scripted virtual game
// controller ("pad") or key events put on SDL's queue ("keys"), so the input
// comes through the window's own event handling as a real device's would.
//
//   window_controls pad|keys ASSETS DATA_DIR EVENTS_FILE
//
// It swings while the ball can be hit (the serve once the bar is well up),
// alternating its aim, and ends once the player has returned a ball, or after
// a minute. Exit 0 when the window opened, 1 when it could not, 2 on bad use.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/register_game.h"
#include "match/player.h"
#include "platform/backend/desktop/desktop.h"
#include "platform/device/device.h"
#include "platform/driver.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"

namespace {

class ScriptedDevice : public eng::InputSource {
public:
    ScriptedDevice(eng::Engine& engine, bool pad) : engine_(engine), pad_(pad) {}
    bool Attach() {
        if (!pad_) return true;
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index < 0) {
            std::fprintf(stderr, "window_controls: cannot attach a virtual controller: %s\n", SDL_GetError());
            return false;
        }
        joystick_ = SDL_JoystickOpen(index);
        if (!joystick_) {
            std::fprintf(stderr, "window_controls: cannot open the virtual controller: %s\n", SDL_GetError());
            return false;
        }
        return true;
    }
    ~ScriptedDevice() override {
        if (joystick_) SDL_JoystickClose(joystick_);
    }
    void BeforeFrame(eng::DriverInput&) override {
        auto* player = engine_.FindObjectOfType<match::Player>();
        if (!player) return;
        if (held_) {
            Swing(false);
            held_ = false;
            return;
        }
        if (!player->circleShown() || !player->shoot || player->canShoot) return;
        if (player->showBar && player->fillAmount() < 0.6f) return;
        Aim(swings_ % 2 ? 0.6f : -0.6f);
        Swing(true);
        held_ = true;
        ++swings_;
    }

private:
    void Swing(bool down) {
        if (pad_) {
            SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_A, down ? 1 : 0);
            return;
        }
        Key(SDLK_SPACE, down);
    }
    void Aim(float x) {
        if (pad_) {
            SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(x * 32767.f));
            return;
        }
        // The arrow keys push fully: the key for this side goes down, the other up.
        Key(x < 0.f ? SDLK_RIGHT : SDLK_LEFT, false);
        Key(x < 0.f ? SDLK_LEFT : SDLK_RIGHT, true);
    }
    static void Key(SDL_Keycode key, bool down) {
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.sym = key;
        ev.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&ev);
    }
    eng::Engine& engine_;
    bool pad_;
    SDL_Joystick* joystick_ = nullptr;
    bool held_ = false;
    int swings_ = 0;
};

bool Returned(const std::string& events) {
    std::ifstream in(events);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str().find(R"("who":"player","stroke":3,)") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::string(argv[1]) != "pad" && std::string(argv[1]) != "keys")) {
        std::fprintf(stderr, "usage: window_controls pad|keys ASSETS DATA_DIR EVENTS_FILE\n");
        return 2;
    }
    const bool pad = std::string(argv[1]) == "pad";
    const std::string events = argv[4];
    eng::Engine engine;
    engine.random().Seed(1);
    engine.SetAssetRoot(argv[2]);
    if (!engine.events().Open(events)) return 2;
    engine.prefs().Open(std::string(argv[3]) + "/prefs.db");
    engine.extension<eng::Device>().SetDataDir(argv[3]);
    app::RegisterAll(engine.registry());
    if (!engine.LoadBuildList()) return 2;
    eng::DesktopSettings window;
    window.width = 540;
    window.height = 960;
    window.seconds = 60.0;
    std::string error;
    std::unique_ptr<eng::Driver> driver = eng::OpenDesktopDriver(engine, window, error);
    if (!driver) {
        std::fprintf(stderr, "window_controls: %s\n", error.c_str());
        return 1;
    }
    if (!engine.LoadSceneNow("Match")) return 1;
    ScriptedDevice device(engine, pad);
    if (!device.Attach()) return 1;
    driver->loop().AddSource(&device);
    long long frame = 0;
    while (driver->loop().Step())
        if (++frame % 20 == 0 && Returned(events)) break;
    driver->loop().RemoveSource(&device);
    std::printf("frames %lld, returned %s\n", frame, Returned(events) ? "yes" : "no");
    return driver->Finish(0);
}
