// Any text as the stored save string ("Vellum"): loaded into variables, read as
// every kind, added to and saved again. What a save writes reads back as the same
// variables, so a load and save never changes the player's data.
#include <limits>

#include "fuzz_support.h"
#include "persistence/save_store.h"
#include "platform/base/prefs.h"
#include "platform/core/class_state.h"
#include "platform/core/engine.h"

using persistence::ManagerSave;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::Log::SetEcho(false);
    eng::Engine engine;
    engine.prefs().SetString("Vellum", fuzz_support::Text(data, size));
    eng::ResetAll();
    ManagerSave::Init();

    std::vector<std::pair<std::string, std::optional<std::string>>> loaded;
    for (const persistence::PlayerVar& v : ManagerSave::playerVars) loaded.emplace_back(v.varName, v.varValue);
    ManagerSave::Save();
    eng::ResetAll();
    ManagerSave::Init();
    std::size_t i = 0;
    for (const persistence::PlayerVar& v : ManagerSave::playerVars) {
        if (i >= loaded.size() || loaded[i].first != v.varName || loaded[i].second != v.varValue) __builtin_trap();
        ++i;
    }
    if (i != loaded.size()) __builtin_trap();

    std::vector<std::string> names;
    for (const persistence::PlayerVar& v : ManagerSave::playerVars) names.push_back(v.varName);
    for (const std::string& name : names) {
        ManagerSave::GetBool(name, false);
        ManagerSave::GetString(name, "");
        ManagerSave::GetInt(name, 0);
        ManagerSave::IncreaseInt(name, std::numeric_limits<int>::max(), false);
        ManagerSave::IncreaseInt(name, std::numeric_limits<int>::min(), false);
    }
    ManagerSave::Save();

    persistence::Scriptable_PlayerData asset;
    asset.dataID = names.empty() ? "coins" : names.front();
    asset.SetValueFromSaveString(fuzz_support::Text(data, size));
    asset.GetValueInt();
    asset.GetValueBool();
    eng::ResetAll();
    return 0;
}
