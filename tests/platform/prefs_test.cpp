// The preference store on its SQLite file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/prefs.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::TempDir;
namespace fs = std::filesystem;

// Values must outlive the store that wrote them, and reads that find no value of the asked kind
// must fall back to the caller's default, or to 0 for an integer when none is given.
TEST(PreferenceStore, ValuesSurviveReopeningTheFile) {
    TempDir dir;
    // The test never creates "sub", so Open has to make the missing folder itself.
    std::string file = (dir.path() / "sub" / "prefs.db").string();
    {
        // The inner scope destroys this store before the second one opens the file, so the later
        // reads come from disk and not from memory.
        PreferenceStore s;
        ASSERT_TRUE(s.Open(file));
        EXPECT_FALSE(s.HasKey("Diamonds"));
        EXPECT_EQ(s.GetInt("Diamonds"), 0);
        EXPECT_EQ(s.GetInt("Diamonds", 7), 7);
        s.SetInt("Diamonds", 42);
        s.SetString("Vellum", "cookie::t||audio::f");
        s.SetInt("Player", 3);
        s.SetInt("Player", -5);  // overwrite
    }
    PreferenceStore s;
    ASSERT_TRUE(s.Open(file));
    EXPECT_TRUE(s.HasKey("Diamonds"));
    EXPECT_EQ(s.GetInt("Diamonds"), 42);
    EXPECT_EQ(s.GetInt("Player"), -5);
    EXPECT_EQ(s.GetString("Vellum"), "cookie::t||audio::f");
    // A key of the other kind reads as the default.
    EXPECT_EQ(s.GetString("Diamonds", "none"), "none");
    EXPECT_EQ(s.GetInt("Vellum", -1), -1);
    s.DeleteKey("Player");
    EXPECT_FALSE(s.HasKey("Player"));
    EXPECT_TRUE(s.movedAsidePath().empty());
}

TEST(PreferenceStore, KeysAreDataNotSql) {
    TempDir dir;
    PreferenceStore s;
    ASSERT_TRUE(s.Open((dir.path() / "p.db").string()));
    // Pasted into SQL text, this key would end the string literal and drop the table. Reading both
    // keys back shows that it was stored as plain data.
    const std::string nasty = "x'); DROP TABLE prefs; --";
    s.SetString(nasty, "v");
    s.SetInt("Diamonds", 1);
    EXPECT_EQ(s.GetString(nasty), "v");
    EXPECT_EQ(s.GetInt("Diamonds"), 1);
}

TEST(PreferenceStore, DamagedFileIsMovedAsideAndReportedNeverOverwritten) {
    TempDir dir;
    std::string file = (dir.path() / "prefs.db").string();
    const std::string garbage = "this is not a database, it is a damaged file\n" + std::string(4096, 'x');
    std::ofstream(file, std::ios::binary) << garbage;

    LogCapture log;
    // The error is expected, so the echo is off around Open; the capture still receives the line.
    Log::SetEcho(false);
    PreferenceStore s;
    // Open succeeds on a damaged file because it starts a fresh one; movedAsidePath is how a
    // caller learns of it.
    EXPECT_TRUE(s.Open(file));
    Log::SetEcho(true);
    ASSERT_FALSE(s.movedAsidePath().empty());
    EXPECT_EQ(s.movedAsidePath(), file + ".damaged-1");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.lines()[0].text.find("moved it to " + file + ".damaged-1"), std::string::npos);

    // The damaged bytes are kept as they were; the fresh store works.
    std::ifstream in(s.movedAsidePath(), std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, garbage);
    s.SetInt("Diamonds", 5);
    EXPECT_EQ(s.GetInt("Diamonds"), 5);

    // A second damaged file gets a name of its own.
    s.Close();
    // Truncating replaces the working database with garbage again. The name ending in 1 is taken
    // by now, so the number goes up to 2.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << garbage;
    PreferenceStore again;
    Log::SetEcho(false);
    EXPECT_TRUE(again.Open(file));
    Log::SetEcho(true);
    EXPECT_EQ(again.movedAsidePath(), file + ".damaged-2");
    EXPECT_TRUE(fs::exists(file + ".damaged-1"));
}
