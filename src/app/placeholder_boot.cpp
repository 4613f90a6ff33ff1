/*
 * On its first run loads the scene the settings name, keeping their object across the load;
 * without settings or a name it loads scene 1.
 */
#include "app/placeholder_boot.h"

#include "platform/registry.h"
#include "shell/settings.h"

namespace app {
using namespace eng;

void PlaceholderBoot::OnFirstRun() {
    shell::Settings* settings = shell::Settings::Instance();
    if (settings) KeepAcrossLoads(&settings->gameObject());
    if (settings && !settings->SceneName().empty())
        Scenes::Load(settings->SceneName());
    else
        Scenes::Load(1);
}

void RegisterPlaceholderComponents(ComponentRegistry& r) { r.Register<PlaceholderBoot>(); }

}  // namespace app
