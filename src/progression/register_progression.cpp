/*
 * Enters one asset type, through RegisterAsset, and seven components, through Register, in the
 * registry the caller passes in; the function keeps no state of its own.
 */
#include "progression/register_progression.h"

#include "platform/core/registry.h"
#include "progression/dance_scene.h"
#include "progression/load_characters.h"
#include "progression/outfit.h"
#include "progression/player_shop.h"

namespace progression {
void RegisterProgressionComponents(eng::ComponentRegistry& r) {
    r.RegisterAsset<Outfit>();
    r.Register<ModifyOutfit>();
    r.Register<LoadCharacters>();
    r.Register<DanceScene>();
    r.Register<DanceSetup>();
    r.Register<Cup>();
    r.Register<RectFollowsPosition>();
    r.Register<PlayerShop>();
}
}  // namespace progression
