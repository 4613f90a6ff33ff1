// A data folder of a player past the first match's lessons: the teaching hints,
// which stand mid-court over the net, stay away from what a picture test looks at.
#pragma once

#include <filesystem>

#include "platform/base/prefs.h"

namespace testing_support {

// Makes `dataDir` if need be and marks both lessons learnt in its preferences;
// false when the store cannot be opened.
inline bool PastTheLessons(const std::filesystem::path& dataDir) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    eng::PreferenceStore prefs;
    if (!prefs.Open((dataDir / "prefs.db").string())) return false;
    prefs.SetInt("Hint serves", 2);
    prefs.SetInt("Hint returns", 2);
    return true;
}

}  // namespace testing_support
