// Any bytes as a data asset ({"asset": type, "fields": {...}}): outfits, player
// data, animator controllers, materials, render textures and sound clips (tone
// recipes or WAV files). Loaded or refused with a message, never a crash.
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
    for (const char* type : {"Outfit", "Scriptable_PlayerData", "AnimatorController", "Material", "RenderTexture",
                             "AudioClip"})
        engine.resources().LoadAsset("Fuzz", type);
    return 0;
}
