// Any bytes as a settings file (--settings): laid over the boot scene's values all
// at once, or refused with one message and every value left as it was.
#include <tuple>

#include "app/register_game.h"
#include "fuzz_support.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "shell/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string file = fuzz_support::Write("settings.json", fuzz_support::Text(data, size));
    eng::Engine engine;
    app::RegisterAll(engine.registry());
    eng::SceneObject* o = engine.CreateObject("SETTINGS");
    auto* settings = o->AddComponent<shell::Settings>();
    auto values = [&] { return std::tuple(settings->sceneName, settings->urlPrivacy, settings->adsTimer,
                                          settings->coffeeBreakNoMt, settings->gameName); };
    const auto before = values();
    std::string error;
    if (!shell::ApplySettingsFile(*settings, file, error)) {
        // All or nothing: a refused file changes no value.
        if (error.empty() || values() != before) __builtin_trap();
    }
    return 0;
}
