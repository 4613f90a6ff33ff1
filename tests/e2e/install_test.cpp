// The installed game: `cmake --install` into a fresh prefix puts the binary, its
// data, a desktop entry, its icons and AppStream metadata in their usual places,
// and the installed binary, run from an unrelated folder, finds its data and
// plays a match.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_binary.h"
#include "support/scene_context.h"

namespace fs = std::filesystem;
using namespace testing_support;

TEST(Install, InstalledBinaryFromAnotherFolderFindsItsDataAndPlaysAMatch) {
    TempDir dir;
    const fs::path prefix = dir.path() / "prefix", elsewhere = dir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    RunResult install = Shell(std::string("'") + TENNIS_CMAKE + "' --install '" + TENNIS_BUILD_DIR + "' --prefix '" +
                              prefix.string() + "'");
    ASSERT_EQ(install.code, 0) << install.out;

    for (const char* file :
         {"bin/tennis", "share/tennis/scenes/build.json", "share/tennis/scenes/Match.json",
          "share/tennis/resources/Presentation.json", "share/applications/tennis.desktop",
          "share/icons/hicolor/scalable/apps/tennis.svg", "share/icons/hicolor/16x16/apps/tennis.png",
          "share/icons/hicolor/256x256/apps/tennis.png", "share/metainfo/io.github.tennisgame.Tennis.metainfo.xml"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    const std::string entry = Slurp((prefix / "share/applications/tennis.desktop").string());
    for (const char* line : {"[Desktop Entry]\n", "Type=Application\n", "Exec=tennis\n", "Icon=tennis\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;

    // Nothing of the source tree beside it: the run must take the installed data.
    const std::string run = "cd '" + elsewhere.string() + "' && env ASAN_OPTIONS=detect_leaks=0 '" +
                            (prefix / "bin/tennis").string() + "' --headless --autoplay --quiet --seed 3 --data-dir '" +
                            (dir.path() / "data").string() + "'";
    RunResult played = Shell(run);
    ASSERT_EQ(played.code, 0) << played.out;
    EXPECT_NE(played.out.find("match 1: "), std::string::npos) << played.out;
    RunResult version = Shell("'" + (prefix / "bin/tennis").string() + "' --version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("tennis " TENNIS_VERSION, 0), 0u) << version.out;
}
