// The built binary, as a user or a script runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <sstream>

#include "support/run_binary.h"
#include "support/scene_context.h"

using testing_support::RunResult;
using testing_support::Slurp;
using testing_support::Tennis;
using testing_support::TempDir;

namespace {

// Counts newline characters, not pieces of text: "a\nb" gives 1, and so does "a\n". The tests
// compare it with 1, so a message must end its line to be counted.
int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

// Each option is looked for as plain text somewhere in the help output. The list is kept by hand,
// so a new option is checked here once it is added to it.
TEST(Binary, HelpListsEveryOption) {
    RunResult r = Tennis("--help");
    EXPECT_EQ(r.code, 0);
    for (const char* opt : {"--headless", "--seed", "--fps", "--frames", "--seconds", "--input", "--events",
                            "--data-dir", "--scene", "--assets", "--settings", "--window", "--fullscreen",
                            "--screenshot", "--font", "--no-frame-cap", "--stats", "--autoplay", "--skill", "--points",
                            "--now", "--region", "--no-adv-id", "--version", "--help"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    RunResult v = Tennis("--version");
    EXPECT_EQ(v.code, 0);
    // TENNIS_VERSION is pasted onto the literal at compile time, so it has to be a string literal
    // itself. With a start position of 0, rfind can match at the very beginning or not at all,
    // which makes this a prefix test.
    EXPECT_EQ(v.out.rfind("tennis " TENNIS_VERSION, 0), 0u) << v.out;
    EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n'), 1) << v.out;
}

TEST(Binary, BadCommandLinesGetOneLineAndExitTwo) {
    TempDir dir;
    const std::string data = " --data-dir " + dir.path().string();
    struct Case {
        // "args" is put on the command line as written, so any quoting belongs in it. "says" is a
        // fragment to be found in the output, not the whole message.
        std::string args, says;
    };
    // The script files some cases need are written while this array is built, and dir.Write hands
    // back the path that goes into the arguments. The width 4294968376 is 2^32 + 1080: cut to 32
    // bits it would pass as an ordinary 1080, so the range check has to see the full number. The
    // 5000 brackets are balanced, so depth is what gets that script refused.
    const Case cases[] = {
        {"--bogus", "unknown option \"--bogus\""},
        {"--headless --seed abc", "--seed needs a whole number"},
        {"--headless --frames 3 --seconds 1", "not both"},
        {"--headless --fps", "--fps needs a value"},
        {"--headless --input " + dir.path().string() + "/none.jsonl", "cannot read the input script"},
        {"--headless --events /nonexistent-dir/e.jsonl", "cannot write the event stream"},
        {"--headless --scene Nowhere", "no scene \"Nowhere\" in the build list"},
        {"--window 1280", "--window needs WIDTHxHEIGHT"},
        {"--window 20x20", "--window needs WIDTHxHEIGHT"},
        {"--headless --screenshot shot.png", "need the window, not --headless"},
        {"--screenshot shot.png --frames 0", "--screenshot needs at least one frame"},
        {"--screenshot /nonexistent-dir/shot.png --frames 1", "cannot write the screenshot"},
        {"--font " + dir.path().string() + "/none.ttf", "cannot read the font file"},
        {"--headless --settings " + dir.path().string() + "/none.json", "cannot read the settings file"},
        {"--headless --skill 0.5", "--skill, --points and --revive go with --autoplay"},
        {"--headless --points 10", "--skill, --points and --revive go with --autoplay"},
        {"--headless --revive", "--skill, --points and --revive go with --autoplay"},
        {"--headless --autoplay --skill 1.5", "--skill needs a number from 0 to 1"},
        {"--headless --autoplay --skill x", "--skill needs a number from 0 to 1"},
        {"--headless --autoplay --points 0", "--points needs a whole number from 1"},
        {"--autoplay", "--autoplay needs --headless"},
        {"--headless --seconds inf", "--seconds needs a number from 0 to 1000000000, got \"inf\""},
        {"--headless --seconds 1e300", "--seconds needs a number from 0 to 1000000000, got \"1e300\""},
        {"--headless --seconds nan", "--seconds needs a number from 0 to 1000000000"},
        {"--headless --input " + dir.path().string(), "is a folder, not an input script"},
        {"--headless --input " + dir.Write("huge.jsonl", "{\"screen\": [4294968376, 1920]}\n"),
         "huge.jsonl:1: \"screen\" needs [width, height] in whole pixels from 1 to 16384"},
        {"--headless --input " + dir.Write("deep.jsonl", std::string(5000, '[') + std::string(5000, ']') + "\n"),
         "deep.jsonl:1: nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The data folder goes in front because a case may end in an option that lacks its value.
        // After "--headless --fps", a trailing "--data-dir" would stand where the value belongs
        // and the message could be a different one.
        RunResult r = Tennis(data + " " + c.args);
        // Exit code 2 is for a command line the game turns down. The tests below expect 1 when a
        // run fails over its data files, its event stream or a data folder in use.
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(Lines(r.out), 1) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    // Well-formed JSON with a frame number one below the first allowed, so the refusal comes from
    // the range rule. The message has to name the file and the line within it.
    std::string bad = dir.Write("bad.jsonl", "{\"frame\": 0, \"down\": [1, 2]}\n");
    RunResult r = Tennis("--headless --input " + bad + data);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("bad.jsonl:1: \"frame\" counts from 1"), std::string::npos) << r.out;
}

TEST(Binary, PreferencesWrittenByOneRunAreReadByTheNext) {
    TempDir dir;
    // The results scene opened on its own counts a win: one more opponent look each run.
    const std::string args = "--headless --scene 'Dance scene' --frames 3 --data-dir " + dir.path().string() + " --events ";
    // Both runs share the data folder but write separate event files, so the value found in each
    // stream can come from that run alone.
    RunResult first = Tennis(args + (dir.path() / "1.jsonl").string());
    ASSERT_EQ(first.code, 0) << first.out;
    std::string a = Slurp((dir.path() / "1.jsonl").string());
    // The closing brace is part of the text looked for: without it, "int":1 would also match a
    // value such as 12.
    EXPECT_NE(a.find(R"("type":"pref","key":"Match","int":1})"), std::string::npos) << a;
    RunResult second = Tennis(args + (dir.path() / "2.jsonl").string());
    std::string b = Slurp((dir.path() / "2.jsonl").string());
    EXPECT_NE(b.find(R"("type":"pref","key":"Match","int":2})"), std::string::npos) << b;
}

TEST(Binary, BadSceneFileStopsWithOneMessageAndNonZeroExit) {
    TempDir dir;
    dir.Write("assets/scenes/build.json", R"({"scenes": ["Broken"]})");
    // The wrong value sits in a child object, so the message has to give the path from parent to
    // child, "Court/Net", as well as the component, the field and the two types.
    dir.Write("assets/scenes/Broken.json",
              R"({"objects": [{"name": "Court", "children": [{"name": "Net",
                  "components": [{"type": "DanceScene", "duration": "fast"}]}]}]})");
    RunResult r = Tennis("--headless --frames 3 --assets " + (dir.path() / "assets").string() + " --data-dir " +
                   dir.path().string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.out), 1) << r.out;
    EXPECT_NE(r.out.find("Broken.json: object \"Court/Net\", component \"DanceScene\", field \"duration\": "
                         "expected a number, got string"),
              std::string::npos)
        << r.out;
}

TEST(Binary, SameSeedAndInputGiveTheSameEventStream) {
    TempDir dir;
    // A tap on the results scene opens the ladder drawn with the seeded generator; a
    // later one, once the indicator climbs, goes on to the match. In the shop a tap
    // on the select control chooses and says so in the log.
    std::string input = dir.Write("in.jsonl",
                                  "{\"screen\": [720, 1280]}\n"
                                  "{\"frame\": 5, \"down\": [360, 640]}\n"
                                  "{\"time\": 0.2, \"move\": [380, 660]}\n"
                                  "{\"frame\": 20, \"up\": [380, 660]}\n"
                                  "{\"time\": 2.5, \"down\": [360, 220]}\n"
                                  "{\"time\": 2.6, \"up\": [360, 220]}\n");
    auto run = [&](const std::string& scene, const std::string& name, int seed) {
        std::string events = (dir.path() / name).string();
        // Each call gets a fresh data folder, since preferences saved by one run would change what
        // the next one does. The event files go to the outer folder, under a name of their own per
        // call.
        TempDir data;
        RunResult r = Tennis("--headless --scene '" + scene + "' --quiet --seconds 5 --seed " + std::to_string(seed) +
                             " --input " + input + " --events " + events + " --data-dir " + data.path().string());
        EXPECT_EQ(r.code, 0) << r.out;
        return Slurp(events);
    };
    std::string a = run("Dance scene", "a.jsonl", 11), b = run("Dance scene", "b.jsonl", 11),
                c = run("Dance scene", "c.jsonl", 12);
    // Two empty streams would also be equal, so the comparison below means something only once
    // this holds.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    // The other half of the check: a game that ignored the seed would pass the equality above, but
    // not this.
    EXPECT_NE(a, c);
    // The scene loads and the preference writes are in it, stamped.
    EXPECT_NE(a.find(R"({"frame":0,"time":0.0000,"type":"scene","name":"Dance scene","index":2})"), std::string::npos) << a;
    EXPECT_NE(a.find(R"("type":"pref","key":"Tournament Match Number","int":1})"), std::string::npos) << a;
    EXPECT_NE(a.find(R"("type":"scene","name":"Match","index":1})"), std::string::npos) << a;
    // And so are the log lines.
    std::string shop = run("Player shop", "shop.jsonl", 11);
    // The same scene and seed again, into another file and a fresh data folder: the log lines have
    // to repeat as exactly as the scene loads and preference writes.
    EXPECT_EQ(shop, run("Player shop", "shop2.jsonl", 11));
    EXPECT_NE(shop.find(R"("type":"log","level":"normal","text":"Load Scene Modif"})"), std::string::npos) << shop;
    EXPECT_NE(shop.find(R"("type":"pref","key":"Player","int":0})"), std::string::npos) << shop;
}

// Files the game reads that are nested past any of ours, or hold a number beyond
// any double: one line naming the file, exit 1, never a crash.
TEST(Binary, DeepOrOverflowingDataFilesStopWithOneLineAndExitOne) {
    // The brackets are balanced, so the text is well-formed JSON whose one oddity is its depth,
    // 12000 levels against a limit of 64.
    const std::string deep = std::string(12000, '[') + std::string(12000, ']');
    struct Case {
        // "name" labels the case in a failure report, and an empty "settings" means the run gets
        // no --settings option. The number 1e400 used below is beyond a double's largest value,
        // about 1.8e308.
        std::string name, scene, settings, says;
    } cases[] = {
        {"deep scene", R"({"objects": [{"name": "A", "children": )" + deep + "}]}", "",
         "Start.json: nested deeper than 64 levels"},
        {"huge number in a scene", R"({"objects": [{"name": "A", "components": [{"type": "DemoSpinner",
             "degreesPerSecond": 1e400}]}]})", "", "Start.json: not valid JSON"},
        {"deep settings", R"({"objects": []})", R"({"sceneName": )" + deep + "}",
         "settings.json: nested deeper than 64 levels"},
        {"huge number in the settings", R"({"objects": []})", R"({"adsTimer": 1e400})",
         "settings.json: not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("assets/scenes/build.json", R"({"scenes": ["Start"]})");
        dir.Write("assets/scenes/Start.json", c.scene);
        std::string args = "--headless --frames 3 --assets " + (dir.path() / "assets").string() + " --data-dir " +
                           dir.path().string();
        if (!c.settings.empty()) {
            // A settings case needs a scene with a Settings component, so the scene file written
            // just above is replaced by one that has it.
            dir.Write("assets/scenes/Start.json", R"({"objects": [{"name": "SETTINGS", "components": [{"type": "Settings"}]}]})");
            args += " --settings " + dir.Write("settings.json", c.settings);
        }
        // --quiet hides the chatter, not the line that says why the run stopped.
        for (const char* quiet : {"", " --quiet"}) {
            SCOPED_TRACE(quiet);
            // Both rounds use the same files and data folder, so the flag is the one difference
            // between them.
            RunResult r = Tennis(args + quiet);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(Lines(r.out), 1) << r.out;
            EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        }
    }
    // The build list is tried on its own, because the loop above gives every case a good one.
    TempDir dir;
    dir.Write("assets/scenes/build.json", R"({"scenes": )" + deep + "}");
    RunResult r = Tennis("--headless --frames 3 --assets " + (dir.path() / "assets").string() + " --data-dir " +
                         dir.path().string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.out), 1) << r.out;
    EXPECT_NE(r.out.find("build.json: nested deeper than 64 levels"), std::string::npos) << r.out;
}

TEST(Binary, EventStreamThatCannotBeWrittenFailsTheRunWithOneLine) {
    TempDir dir;
    // On Linux /dev/full can be opened, but each write to it fails for lack of space. The failure
    // therefore comes once the run has begun and exits 1, unlike the path in a folder that does
    // not exist, which is refused with 2.
    RunResult r = Tennis("--headless --scene Match --frames 30 --events /dev/full --data-dir " + dir.path().string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.out), 1) << r.out;
    EXPECT_NE(r.out.find("cannot write the event stream to /dev/full: No space left on device"), std::string::npos)
        << r.out;
}

// A second game on the same data folder would undo the first one's saves.
TEST(Binary, SecondInstanceOnADataFolderExitsOneAndAKilledOneLeavesNoLock) {
    TempDir dir;
    const std::string data = " --data-dir " + dir.path().string();
    // The first game has to keep running while the second starts. Tennis() hands back an exit code
    // and so returns after its game has ended, which is why this one is started by hand.
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        std::string bin = TENNIS_BINARY, d = dir.path().string();
        // The child's output is thrown away so that it does not mix with the test's own.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // Arguments go to the program one by one with no shell between, so "Dance scene" needs no
        // quotes here. The huge frame count keeps the game running until it is killed. execl takes
        // a variable argument list, so the null that ends it is cast to a pointer type.
        execl(bin.c_str(), bin.c_str(), "--headless", "--scene", "Dance scene", "--frames", "100000000",
              "--data-dir", d.c_str(), static_cast<char*>(nullptr));
        // Reached when execl fails. Without it the child would go on as a second copy of the test
        // program, and _exit also skips the exit handlers and buffered output copied from the
        // parent.
        _exit(127);
    }
    // Wait until the first one holds its folder (it has opened its store by then).
    for (int i = 0; i < 400 && !std::filesystem::exists(dir.path() / "prefs.db"); ++i) usleep(25000);
    // The wait ends when the file appears or after 400 steps of 25 ms, about ten seconds, so this
    // tells the two apart.
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "prefs.db"));

    // The results scene opened on its own counts a win: "Match" goes up by one a run.
    const std::string events = (dir.path() / "events.jsonl").string();
    RunResult second = Tennis("--headless --scene 'Dance scene' --frames 3 --events " + events + data);
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(Lines(second.out), 1) << second.out;
    EXPECT_NE(second.out.find("tennis: the game is already running with the data folder " + dir.path().string()),
              std::string::npos)
        << second.out;
    // The refused game must stop before the results scene counts its win, so no write of "Match"
    // may show up in its stream.
    EXPECT_EQ(Slurp(events).find(R"("key":"Match")"), std::string::npos);

    // SIGKILL cannot be caught, so the game gets no chance to tidy up: whatever holds the folder
    // has to vanish with the process.
    kill(first, SIGKILL);
    int status = 0;
    // kill only sends the signal. Waiting here makes sure the process is gone before the next game
    // asks for the folder, and collects its exit status.
    ASSERT_EQ(waitpid(first, &status, 0), first);
    RunResult after = Tennis("--headless --scene 'Dance scene' --frames 3 --events " + events + data);
    EXPECT_EQ(after.code, 0) << after.out;
    // It ran and saved: the killed one may have gone before its own visit counted.
    EXPECT_NE(Slurp(events).find(R"("type":"pref","key":"Match")"), std::string::npos);
}

// Another program holding the store locked when the game starts: the game runs
// on without its values and leaves the file as it was.
TEST(Binary, StoreLockedAtStartIsNeverMovedAsideAndKeepsItsValues) {
    TempDir dir;
    const std::string data = " --data-dir " + dir.path().string();
    // The results scene opened on its own counts a win: "Match" goes up by one a run.
    ASSERT_EQ(Tennis("--headless --scene 'Dance scene' --frames 3" + data).code, 0);  // "Match" is 1
    const std::string file = (dir.path() / "prefs.db").string();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once, where a plain BEGIN would put it off until the database is
    // first used. This process keeps it for the whole of the run below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    RunResult r = Tennis("--headless --scene 'Dance scene' --frames 3" + data);
    // Nothing was written, so the commit just gives up the lock. It has to come before the last
    // run, which must be able to read and save again.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("preference store " + file + " is locked by another program"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("damaged"), std::string::npos) << r.out;
    // The message alone is not enough: the folder is searched too, so a store renamed as damaged
    // without a word would still be noticed.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << e.path();
    const std::string events = (dir.path() / "events.jsonl").string();
    // The expected value is 2: the first run saved 1, the locked one saved nothing, and this one
    // adds 1. A store started afresh would give 1, and a locked run that had saved its win would
    // lead to 3.
    RunResult next = Tennis("--headless --scene 'Dance scene' --frames 3 --events " + events + data);
    EXPECT_EQ(next.code, 0) << next.out;
    // The first run's value survived the locked start.
    EXPECT_NE(Slurp(events).find(R"("type":"pref","key":"Match","int":2})"), std::string::npos);
}
