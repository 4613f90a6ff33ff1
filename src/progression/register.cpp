/*
 * Enters one asset type and two components in the component registry that the caller passes in.
 */
#include "progression/register.h"

#include "platform/registry.h"
#include "progression/load_characters.h"
#include "progression/outfit.h"

namespace progression {
void RegisterProgressionComponents(eng::ComponentRegistry& r) {
    r.RegisterAsset<Outfit>();
    r.Register<ModifyOutfit>();
    r.Register<LoadCharacters>();
}
}  // namespace progression
