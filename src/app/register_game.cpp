/*
 * Fills the caller's component registry with the classes of the game: the match, progression and
 * engine groups through their own register functions, then the shell, persistence and services
 * classes by type. It keeps no state, so what it adds lives in the registry passed in.
 */
#include "app/register_game.h"

#include "match/register_match.h"
#include "persistence/save_store.h"
#include "platform/core/registry.h"
#include "platform/kinds/animator.h"
#include "platform/kinds/audio.h"
#include "platform/kinds/physics.h"
#include "platform/kinds/render.h"
#include "platform/kinds/ui.h"
#include "platform/services/consent.h"
#include "progression/register_progression.h"
#include "services/ads.h"
#include "services/coffee_break.h"
#include "services/remote_config.h"
#include "services/zorvane.h"
#include "shell/audio_haptics.h"
#include "shell/connectivity.h"
#include "shell/consent_screens.h"
#include "shell/loader.h"
#include "shell/menus.h"
#include "shell/play_options.h"
#include "shell/review.h"
#include "shell/screen_sounds.h"
#include "shell/settings.h"

namespace app {
// register.cpp defines a function of the same name and signature, so one program can link only one
// of the two. A class that is in neither a group's register function nor the list below is not
// added by this call.
void RegisterAll(eng::ComponentRegistry& r) {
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
    r.Register<shell::DontDestroy>();
    r.Register<shell::ResumePanel>();
    r.Register<shell::UI_Menu>();
    r.Register<shell::UI_Options>();
    r.Register<shell::PlayOptions>();
    r.Register<shell::SafeArea>();
    r.Register<shell::ManagerAudio>();
    r.Register<shell::UiTapSound>();
    r.Register<shell::ScreenSound>();
    r.Register<shell::SoundAfter>();
    r.Register<shell::SoundOnEntry>();
    r.Register<shell::ManagerWifi>();
    r.Register<shell::UI_GDPR>();
    r.Register<shell::UI_Cookie>();
    r.Register<shell::ManagerHaptics>();
    r.Register<shell::ManagerReview>();
    // An asset like Scriptable_PlayerData above, so it too is added with RegisterAsset and not
    // with Register.
    r.RegisterAsset<eng::ConsentSetup>();
    r.Register<services::ManagerAds>();
    r.Register<services::CoffeeBreak>();
    r.Register<services::SelfRewardButton>();
    r.Register<services::ManagerZorvane>();
    r.Register<services::UIElement_PopUpBalance>();
    r.Register<services::ManagerRemoteConfig>();
}
}  // namespace app
