// Any bytes as the build list (scenes/build.json): read, or one message and no list.
#include "fuzz_support.h"
#include "platform/core/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::Write("assets/scenes/build.json", fuzz_support::Text(data, size));
    eng::Engine engine;
    engine.SetAssetRoot(fuzz_support::AssetRoot());
    bool ok = engine.LoadBuildList();
    if (ok == engine.failed()) __builtin_trap();
    for (const std::string& name : engine.buildList()) engine.SceneIndexOf(name);
    return 0;
}
