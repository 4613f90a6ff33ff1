// Any bytes as a template file ({"object": ...}): checked when first named, and a
// good one copied into a running scene, never a crash.
#include "app/register_game.h"
#include "fuzz_support.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/core/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::Write("assets/resources/Fuzz.json", fuzz_support::Text(data, size));
    eng::Engine engine;
    engine.SetAssetRoot(fuzz_support::AssetRoot());
    app::RegisterAll(engine.registry());
    eng::Template t = engine.resources().GetTemplate("Fuzz");
    if (t.data) {
        engine.Instantiate(t);
        engine.Frame(1.f / 60.f);
    }
    return 0;
}
