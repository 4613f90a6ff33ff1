// The preference store on its SQLite file, alone and with another program on it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/base/prefs.h"
#include "platform/core/current.h"
#include "support/run_binary.h"
#include "support/scene_context.h"
#include "support/text.h"

using namespace eng;
using testing_support::TempDir;
namespace fs = std::filesystem;

using testing_support::Says;

TEST(PreferenceStore, ValuesSurviveReopeningTheFile) {
    TempDir dir;
    std::string file = (dir.path() / "sub" / "prefs.db").string();
    {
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
    const std::string nasty = "x'); DROP TABLE prefs; --";
    s.SetString(nasty, "v");
    s.SetInt("Diamonds", 1);
    EXPECT_EQ(s.GetString(nasty), "v");
    EXPECT_EQ(s.GetInt("Diamonds"), 1);
}

namespace {
// A store's file in a folder of its own, with the run's event stream beside it.
class PreferenceFile : public ::testing::Test {
protected:
    // A store that was closed holding Diamonds at `n`.
    void SaveDiamonds(int n) {
        PreferenceStore s;
        ASSERT_TRUE(s.Open(file));
        s.SetInt("Diamonds", n);
    }
    // The game's store and event stream on these files.
    void OpenBoth(Engine& engine) {
        ASSERT_TRUE(engine.prefs().Open(file));
        ASSERT_TRUE(engine.events().Open(eventsFile));
    }
    TempDir dir;
    const std::string file = (dir.path() / "prefs.db").string();
    const std::string eventsFile = (dir.path() / "events.jsonl").string();
};
}  // namespace

TEST_F(PreferenceFile, DamagedFileIsMovedAsideAndReportedNeverOverwritten) {
    const std::string garbage = "this is not a database, it is a damaged file\n" + std::string(4096, 'x');
    std::ofstream(file, std::ios::binary) << garbage;

    LogCapture log;
    Log::SetEcho(false);
    PreferenceStore s;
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
    std::ofstream(file, std::ios::binary | std::ios::trunc) << garbage;
    PreferenceStore again;
    Log::SetEcho(false);
    EXPECT_TRUE(again.Open(file));
    Log::SetEcho(true);
    EXPECT_EQ(again.movedAsidePath(), file + ".damaged-2");
    EXPECT_TRUE(fs::exists(file + ".damaged-1"));
}

// --- another program on the same file, and numbers out of range

namespace {
// A second connection to the store's file, as another program (or a backup tool) would hold it.
class OtherConnection {
public:
    explicit OtherConnection(const std::string& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
        Exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, is_int INTEGER NOT NULL, "
             "ival INTEGER, sval TEXT)");
    }
    ~OtherConnection() { sqlite3_close(db_); }
    void Exec(const std::string& sql) {
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << sql;
        sqlite3_free(err);
    }
    // What the file holds for `key`, as text ("<none>" without a row).
    std::string Read(const std::string& key) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, "SELECT coalesce(ival, sval) FROM prefs WHERE key = ?1", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        std::string out = "<none>";
        if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int PrefEvents(const std::string& events, const std::string& key) {
    int n = 0;
    for (std::size_t at = 0; (at = events.find("\"type\":\"pref\",\"key\":\"" + key + "\"", at)) != std::string::npos; ++at)
        ++n;
    return n;
}
}  // namespace

TEST_F(PreferenceFile, StoreLockedAtStartIsLeftAloneAndKeepsItsValues) {
    ASSERT_NO_FATAL_FAILURE(SaveDiamonds(141));
    {
        // Holding the file itself: with a write-ahead log, a plain writer leaves readers in.
        OtherConnection other(file);
        other.Exec("PRAGMA locking_mode=EXCLUSIVE");
        other.Exec("BEGIN EXCLUSIVE");
        LogCapture log;
        Log::SetEcho(false);
        PreferenceStore s;
        EXPECT_FALSE(s.Open(file));
        Log::SetEcho(true);
        EXPECT_TRUE(s.lockedAtOpen());
        EXPECT_TRUE(s.movedAsidePath().empty());
        EXPECT_TRUE(Says(log, LogLevel::Error, "preference store " + file + " is locked by another program"));
        EXPECT_EQ(Says(log, LogLevel::Error, "damaged"), 0);
        // The run goes on in memory; what it writes never reaches the file it could not read.
        EXPECT_EQ(s.GetInt("Diamonds"), 0);
        s.SetInt("Diamonds", 1);
        EXPECT_EQ(s.GetInt("Diamonds"), 1);
        other.Exec("COMMIT");
    }
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"prefs.db"});
    PreferenceStore again;
    ASSERT_TRUE(again.Open(file));
    EXPECT_EQ(again.GetInt("Diamonds"), 141);
}

TEST_F(PreferenceFile, StoreWithAWriterAtStartIsReadInFull) {
    ASSERT_NO_FATAL_FAILURE(SaveDiamonds(141));
    OtherConnection other(file);
    other.Exec("BEGIN IMMEDIATE");  // another writer under way: readers still get in
    other.Exec("UPDATE prefs SET ival = 5 WHERE key = 'Diamonds'");
    PreferenceStore s;
    EXPECT_TRUE(s.Open(file));
    EXPECT_FALSE(s.lockedAtOpen());
    EXPECT_EQ(s.GetInt("Diamonds"), 141);  // the last committed value
    other.Exec("ROLLBACK");
}

// A write that finds the file busy goes on without holding up the frame, is
// tried again each frame, and its pref event is written once it is in the file.
TEST_F(PreferenceFile, BusyWriteWaitsWithoutStallingAndCommitsOnALaterFrame) {
    Log::SetEcho(false);
    LogCapture log;
    {
        Engine engine;
        HeadlessDriver driver(engine);
        ASSERT_NO_FATAL_FAILURE(OpenBoth(engine));
        Prefs::SetInt("Diamonds", 141);
        EXPECT_EQ(PrefEvents(testing_support::Slurp(eventsFile), "Diamonds"), 1);

        OtherConnection other(file);
        other.Exec("BEGIN IMMEDIATE");
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Prefs::AddInt("Diamonds", 1), 142);
        driver.RunFrames(30);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Waiting on the lock even once per write would take seconds. The sanitizer
        // build runs at no known speed, so only the optimised builds hold the bound.
#ifndef TENNIS_SANITIZED
        EXPECT_LT(seconds, 1.0);
#else
        (void)seconds;
#endif
        EXPECT_EQ(engine.prefs().pendingWrites(), 1u);
        EXPECT_EQ(Prefs::GetInt("Diamonds"), 142);  // the game sees its own write at once
        EXPECT_EQ(other.Read("Diamonds"), "141");
        EXPECT_EQ(PrefEvents(testing_support::Slurp(eventsFile), "Diamonds"), 1);  // not committed, not told
        EXPECT_EQ(Says(log, LogLevel::Warning, "is busy; keeping 1 change(s) until it is free"), 1);

        other.Exec("COMMIT");
        driver.Step();
        EXPECT_EQ(engine.prefs().pendingWrites(), 0u);
        EXPECT_EQ(other.Read("Diamonds"), "142");
        std::string events = testing_support::Slurp(eventsFile);
        EXPECT_EQ(PrefEvents(events, "Diamonds"), 2);
        EXPECT_NE(events.find(R"({"frame":31,"time":0.5167,"type":"pref","key":"Diamonds","int":142})"),
                  std::string::npos)
            << events;
    }
    Log::SetEcho(true);
}

// The writes of a batch reach the file together, and each is told once it is there.
TEST_F(PreferenceFile, ABatchIsOneTransactionAndTellsEachOfItsWritesInOrder) {
    Engine engine;
    HeadlessDriver driver(engine);
    ASSERT_NO_FATAL_FAILURE(OpenBoth(engine));
    OtherConnection other(file);
    {
        Prefs::Batch outer;
        Prefs::SetInt("Opponent 4", 17);
        {
            Prefs::Batch inner;  // nested: only the outermost commits
            Prefs::SetInt("Opponent 5", 23);
        }
        Prefs::SetInt("Opponent 4", 30);  // the same key again: both writes are told
        Prefs::SetString("Name", "Ace");
        EXPECT_EQ(Prefs::GetInt("Opponent 4"), 30);  // the game sees its writes at once
        EXPECT_EQ(other.Read("Opponent 5"), "<none>") << "nothing is in the file before the batch ends";
        EXPECT_EQ(engine.prefs().pendingWrites(), 4u);
        driver.RunFrames(2);  // the end-of-frame retry leaves an open batch alone
        EXPECT_EQ(other.Read("Opponent 4"), "<none>");
    }
    EXPECT_EQ(engine.prefs().pendingWrites(), 0u);
    EXPECT_EQ(other.Read("Opponent 4"), "30");
    EXPECT_EQ(other.Read("Opponent 5"), "23");
    EXPECT_EQ(other.Read("Name"), "Ace");
    const std::string events = testing_support::Slurp(eventsFile);
    const std::size_t a = events.find(R"("key":"Opponent 4","int":17)"), b = events.find(R"("key":"Opponent 5","int":23)"),
                      c = events.find(R"("key":"Opponent 4","int":30)"), d = events.find(R"("key":"Name","string":"Ace")");
    ASSERT_NE(a, std::string::npos) << events;
    ASSERT_NE(b, std::string::npos) << events;
    ASSERT_NE(c, std::string::npos) << events;
    ASSERT_NE(d, std::string::npos) << events;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
    // The next write outside a batch is its own transaction again.
    Prefs::SetInt("Opponent 6", 5);
    EXPECT_EQ(other.Read("Opponent 6"), "5");
}

namespace {
// Writes three values in the second frame's tick and looks at the file meanwhile.
struct FrameWriter : Component {
    ENG_COMPONENT(FrameWriter)
    OtherConnection* other = nullptr;
    std::string diamondsMidFrame, matchMidFrame;
    void OnTick() override {
        if (Time::frameCount() != 2) return;
        Prefs::SetInt("Diamonds", 5);
        Prefs::SetInt("Match", 2);
        Prefs::AddInt("Diamonds", 1);
        diamondsMidFrame = other->Read("Diamonds");
        matchMidFrame = other->Read("Match");
    }
};
}  // namespace

// The writes of one frame reach the file together, as one commit when the frame
// ends, and each is told as it is made, in order, in that frame.
TEST_F(PreferenceFile, AFramesWritesAreOneCommitAtItsEndAndToldAsMade) {
    Engine engine;
    HeadlessDriver driver(engine);
    ASSERT_NO_FATAL_FAILURE(OpenBoth(engine));
    OtherConnection other(file);
    auto* w = engine.CreateObject("Writer")->AddComponent<FrameWriter>();
    w->other = &other;
    driver.RunFrames(2);
    EXPECT_EQ(w->diamondsMidFrame, "<none>") << "nothing is in the file before the frame ends";
    EXPECT_EQ(w->matchMidFrame, "<none>");
    EXPECT_EQ(other.Read("Diamonds"), "6");
    EXPECT_EQ(other.Read("Match"), "2");
    EXPECT_EQ(engine.prefs().pendingWrites(), 0u);
    const std::string events = testing_support::Slurp(eventsFile);
    const std::size_t a = events.find(R"({"frame":2,"time":0.0333,"type":"pref","key":"Diamonds","int":5})"),
                      b = events.find(R"({"frame":2,"time":0.0333,"type":"pref","key":"Match","int":2})"),
                      c = events.find(R"({"frame":2,"time":0.0333,"type":"pref","key":"Diamonds","int":6})");
    ASSERT_NE(a, std::string::npos) << events;
    ASSERT_NE(b, std::string::npos) << events;
    ASSERT_NE(c, std::string::npos) << events;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // The store keeps a write-ahead log: the next program reads it after this one is gone.
    std::string mode;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    EXPECT_EQ(mode, "wal");
}

TEST_F(PreferenceFile, WaitingWritesAreFlushedAtExitOrReportedIfTheFileStaysBusy) {
    Log::SetEcho(false);
    {
        // Free by the time the game closes: the write gets in.
        OtherConnection other(file);
        Engine engine;
        ASSERT_TRUE(engine.prefs().Open(file));
        other.Exec("BEGIN IMMEDIATE");
        Prefs::SetInt("Player", 3);
        EXPECT_EQ(engine.prefs().pendingWrites(), 1u);
        other.Exec("COMMIT");
    }
    {
        OtherConnection other(file);
        EXPECT_EQ(other.Read("Player"), "3");
        LogCapture log;
        {
            Engine engine;
            ASSERT_TRUE(engine.prefs().Open(file));
            other.Exec("BEGIN IMMEDIATE");
            Prefs::SetInt("Player", 4);
        }  // still held when the engine closes
        EXPECT_TRUE(Says(log, LogLevel::Error, "stayed busy; 1 change(s) of this run were not saved"));
        other.Exec("COMMIT");
        EXPECT_EQ(other.Read("Player"), "3");
    }
    Log::SetEcho(true);
}

TEST_F(PreferenceFile, StoredNumbersOutOfRangeAreClampedWithAWarningAndAdditionsSaturate) {
    {
        OtherConnection other(file);
        other.Exec("INSERT INTO prefs VALUES ('Diamonds', 1, 2147483647, NULL), ('Big', 1, 9999999999, NULL), "
                   "('Small', 1, -9999999999, NULL), ('Huge', 1, 1e300, NULL), ('Low', 1, -2147483648, NULL), "
                   "('Word', 1, 'abc', NULL)");
    }
    LogCapture log;
    Log::SetEcho(false);
    PreferenceStore s;
    ASSERT_TRUE(s.Open(file));
    Log::SetEcho(true);
    EXPECT_EQ(s.GetInt("Big"), INT_MAX);
    EXPECT_EQ(s.GetInt("Small"), INT_MIN);
    EXPECT_EQ(s.GetInt("Huge"), INT_MAX);
    EXPECT_EQ(s.GetInt("Word"), 0);
    EXPECT_TRUE(Says(log, LogLevel::Warning, "preference \"Big\" holds 9999999999, beyond the range of whole "
                                                "numbers; reading it as 2147483647"));
    EXPECT_TRUE(Says(log, LogLevel::Warning, "preference \"Small\" holds -9999999999"));
    EXPECT_TRUE(Says(log, LogLevel::Warning, "preference \"Huge\" holds 1e+300, beyond the range"));
    EXPECT_TRUE(Says(log, LogLevel::Warning, "preference \"Word\" holds no number"));
    EXPECT_EQ(Says(log, LogLevel::Warning, "\"Diamonds\""), 0);  // a value in range says nothing

    EXPECT_EQ(s.AddInt("Diamonds", 1), INT_MAX);
    EXPECT_EQ(s.AddInt("Low", -1), INT_MIN);
    EXPECT_EQ(s.AddInt("Low", INT_MAX), -1);
    EXPECT_EQ(s.AddInt("New", 5), 5);
    s.Close();
    PreferenceStore again;
    ASSERT_TRUE(again.Open(file));
    EXPECT_EQ(again.GetInt("Diamonds"), INT_MAX);
    EXPECT_EQ(again.GetInt("Low"), -1);
}
