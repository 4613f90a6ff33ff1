// Any bytes as a scene file: a load either works or fails with a message, never crashes.
#include "app/register_game.h"
#include "fuzz_support.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::Write("assets/scenes/Fuzz.json", fuzz_support::Text(data, size));
    eng::Engine engine;
    engine.SetAssetRoot(fuzz_support::AssetRoot());
    app::RegisterAll(engine.registry());
    // The game's own path: read, depth check, parse, build, hand over, first frame.
    if (engine.LoadSceneNow("Fuzz")) engine.Frame(1.f / 60.f);
    return 0;
}
