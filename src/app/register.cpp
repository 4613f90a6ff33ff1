/*
 * Fills a component registry by handing it to each subsystem's own register function and then
 * adding the shell, persistence and services classes by type. It keeps no state of its own: the
 * caller's registry is passed by reference through every call.
 */
#include "app/register.h"

#include "app/demo.h"
#include "match/register.h"
#include "progression/register.h"
#include "persistence/save_store.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "services/ads.h"
#include "services/coffee_break.h"
#include "services/remote_config.h"
#include "services/zorvane.h"
#include "shell/loader.h"
#include "shell/settings.h"

namespace app {
void RegisterAll(eng::ComponentRegistry& r) {
    RegisterDemoComponents(r);
    match::RegisterMatchComponents(r);
    progression::RegisterProgressionComponents(r);
    eng::RegisterPhysicsComponents(r);
    eng::RegisterAnimatorComponents(r);
    eng::RegisterRenderComponents(r);
    eng::RegisterUIComponents(r);
    eng::RegisterAudioComponents(r);
    r.Register<shell::Settings>();
    r.Register<shell::Loader>();
    // Goes in through RegisterAsset, while the shell and services classes around it go through
    // Register.
    r.RegisterAsset<persistence::Scriptable_PlayerData>();
    r.Register<services::ManagerAds>();
    r.Register<services::CoffeeBreak>();
    r.Register<services::SelfRewardButton>();
    r.Register<services::ManagerZorvane>();
    r.Register<services::UIElement_PopUpBalance>();
    r.Register<services::ManagerRemoteConfig>();
}
}  // namespace app
