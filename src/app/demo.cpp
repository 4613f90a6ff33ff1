#include "app/demo.h"

#include <cstdio>

#include "platform/registry.h"
#include "match/match_info.h"
#include "persistence/save_store.h"
#include "services/ads.h"
#include "services/zorvane.h"
#include "shell/settings.h"

namespace app {
using namespace eng;

void DemoSpinner::OnTick() {
    float step = degreesPerSecond * Time::deltaTime();
    transform().Rotate({0.f, step, 0.f});
    turned_ += step;
    // Subtracting a turn rather than setting zero keeps the overshoot: 361.5 leaves 1.5, so the
    // count does not drift.
    if (turned_ >= 360.f) {
        turned_ -= 360.f;
        ++turns_;
        Log::Info("spinner \"" + gameObject().name() + "\" finished turn " + std::to_string(turns_));
    }
}

void DemoWanderer::OnFirstRun() {
    int runs = Prefs::GetInt("Demo runs") + 1;
    Prefs::SetInt("Demo runs", runs);
    Log::Info("demo run " + std::to_string(runs) + " in scene \"" + Scenes::ActiveName() + "\"");
    StartRoutine(Wander());
}

Routine DemoWanderer::Wander() {
    for (int hop = 1;; ++hop) {
        // The wait comes first, so the object keeps its place for one interval before hop 1.
        co_await Seconds(interval);
        Vector3 p{Random::Range(-range, range), 0.f, Random::Range(-range, range)};
        transform().SetPosition(p);
        char buf[96];
        std::snprintf(buf, sizeof buf, "hop %d to (%.2f, %.2f)", hop, p.x, p.z);
        Log::Info(buf);
        if (SceneObject* m = marker.get()) m->SetActive(!m->activeSelf());
    }
}

void PlaceholderBoot::OnFirstRun() {
    shell::Settings* settings = shell::Settings::Instance();
    if (settings) KeepAcrossLoads(&settings->gameObject());
    // Until the boot sequence exists: the objects that live for the whole run, and
    // the adverts started as the consent answer would start them (no consent given).
    for (const char* name : {"Loader", "Managers"})
        if (SceneObject* o = Find(name)) KeepAcrossLoads(o);
    // The panels are added only when no CoffeeBreak object exists yet, so a second boot makes no
    // second set.
    if (advertPanels && !Find("CoffeeBreak")) KeepAcrossLoads(Engine::Current().Instantiate(advertPanels));
    persistence::ManagerSave::Init();
    services::ManagerZorvane::Init();  // the play-time window picks the ad units
    services::ManagerAds::Init(false);
    if (settings && !settings->SceneName().empty())
        Scenes::Load(settings->SceneName());
    else
        Scenes::Load(1);
}

void PlaceholderResults::OnFirstRun() {
    std::string text = "NEXT MATCH";
    if (auto* info = FindObjectOfType<match::MatchInfo>()) {
        // The text is built before Destroy, because it reads the carrier's own fields.
        text = std::string(info->won ? "YOU WIN " : "YOU LOSE ") + info->scoreText;
        Destroy(&info->gameObject());
    }
    Log::Info("results: " + text);
    if (Label* l = resultLabel.get()) l->text = text;
    StartRoutine(NextMatch());
}

Routine PlaceholderResults::NextMatch() {
    co_await Seconds(wait);
    Scenes::Load(1);
}

void RegisterDemoComponents(ComponentRegistry& r) {
    r.Register<DemoSpinner>();
    r.Register<DemoWanderer>();
    r.Register<PlaceholderBoot>();
    r.Register<PlaceholderResults>();
}

}  // namespace app
