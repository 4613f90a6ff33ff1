#include "app/register.h"

#include "app/placeholder_boot.h"
#include "match/register.h"
#include "progression/register.h"
#include "persistence/save_store.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "services/remote_config.h"
#include "services/zorvane.h"
#include "shell/loader.h"
#include "shell/settings.h"

namespace app {
void RegisterAll(eng::ComponentRegistry& r) {
    RegisterPlaceholderComponents(r);
    match::RegisterMatchComponents(r);
    progression::RegisterProgressionComponents(r);
    eng::RegisterPhysicsComponents(r);
    eng::RegisterAnimatorComponents(r);
    eng::RegisterRenderComponents(r);
    eng::RegisterUIComponents(r);
    eng::RegisterAudioComponents(r);
    r.Register<shell::Settings>();
    r.Register<shell::Loader>();
    r.RegisterAsset<persistence::Scriptable_PlayerData>();
    r.Register<services::ManagerZorvane>();
    r.Register<services::UIElement_PopUpBalance>();
    r.Register<services::ManagerRemoteConfig>();
}
}  // namespace app
