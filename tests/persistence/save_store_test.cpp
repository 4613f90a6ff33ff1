// The save store over the preference store's "Vellum" entry, and the saved-value asset.
#include "persistence/save_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/class_state.h"
#include "platform/core/resources.h"
#include "support/scene_context.h"

using persistence::ManagerSave;
using persistence::PlayerVar;
using persistence::Scriptable_PlayerData;
using testing_support::SceneContext;
using testing_support::TempDir;

namespace {

using VarList = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Log lines that begin with `prefix` (the capture itself matches whole lines).
int CountStartingWith(const eng::LogCapture& log, const std::string& prefix) {
    // Passing 0 as the start position makes rfind test only the beginning of the line, so a prefix
    // found further in does not count. The comparison adds 0 or 1.
    int n = 0;
    for (const auto& l : log.lines()) n += l.text.rfind(prefix, 0) == 0;
    return n;
}

// Copies the list in its stored order and keeps each value optional, so one comparison checks
// order, duplicates and the difference between no value and empty text.
VarList Vars() {
    VarList out;
    for (const PlayerVar& v : ManagerSave::playerVars) out.emplace_back(v.varName, v.varValue);
    return out;
}

// ManagerSave keeps its state in static members, which outlive a single test, so the state is
// reset on both sides of each one. The context is built before SetUp and destroyed after TearDown.
class SaveStore : public ::testing::Test {
protected:
    void SetUp() override { eng::ResetAll(); }
    void TearDown() override { eng::ResetAll(); }

    // A fresh process whose preference store already holds `text`.
    void Start(const std::string& text) {
        // The order matters: Init loads only once until a reset, and it reads the preference while
        // it runs. Without the reset a second Start would go on using the earlier list, and text
        // set after Init would not be seen.
        eng::ResetAll();
        ctx.engine().prefs().SetString("Vellum", text);
        ManagerSave::Init();
    }
    // The fallback text tells a key that was never written from one that holds an empty string.
    std::string Stored() { return ctx.engine().prefs().GetString("Vellum", "<nothing saved>"); }
    int ErrorCount() {
        int n = 0;
        for (const auto& l : ctx.log().lines()) n += l.level == eng::LogLevel::Error;
        return n;
    }

    SceneContext ctx;
};

TEST_F(SaveStore, ExampleSaveStringLoadsAndIsWrittenBackAsItWas) {
    const std::string example = "cookie::t||reviewDate::45||audio::f";
    Start(example);
    EXPECT_TRUE(ctx.log().Contains("Vellum found, Loading"));
    EXPECT_TRUE(ctx.log().Contains("Start init SaveString to PlayerVar"));
    EXPECT_TRUE(ctx.log().Contains("New player Var : reviewDate, value : 45"));
    EXPECT_TRUE(ManagerSave::GetBool("cookie", false));
    EXPECT_EQ(ManagerSave::GetInt("reviewDate", 0), 45);
    EXPECT_FALSE(ManagerSave::GetBool("audio", true));
    EXPECT_EQ(ManagerSave::PlayerVarsToSaveString(), example);
    // The line above only builds the text. Save is what puts it in the preference store, so the
    // two are checked separately.
    ManagerSave::Save();
    EXPECT_EQ(Stored(), example);
}

TEST_F(SaveStore, StoreWithoutKeyStartsEmptyAndWritesOnlyWhenAsked) {
    ManagerSave::Init();
    EXPECT_TRUE(ManagerSave::isInit);
    EXPECT_FALSE(ctx.log().Contains("Vellum found, Loading"));
    EXPECT_TRUE(ManagerSave::playerVars.empty());
    EXPECT_EQ(ManagerSave::PlayerVarsToSaveString(), "");

    // With the last argument false a setter changes only the list in memory. The first call that
    // passes true writes the whole list, so the two variables set before it reach the store
    // together with "audio".
    ManagerSave::SetBool("cookie", true, false);
    ManagerSave::SetInt("reviewDate", 45, false);
    EXPECT_EQ(Stored(), "<nothing saved>");
    ManagerSave::SetBool("audio", false, true);
    EXPECT_EQ(Stored(), "cookie::t||reviewDate::45||audio::f");
    EXPECT_FALSE(ManagerSave::saveString.has_value());  // Save leaves the loaded text alone
}

TEST_F(SaveStore, LoadSkipsEmptyAndMalformedPiecesAndKeepsTheRest) {
    // The text is cut at "||" and a piece is kept only if it splits into exactly two parts at
    // "::". "a::b::c" has three and "novalue" has one, so both are dropped, while "a::" and "::x"
    // have two, one of them empty. In "p:::x" the first "::" is the separator and the value is
    // ":x".
    struct Case {
        std::string stored;
        VarList expected;
    } cases[] = {
        {"", {}},
        {"cookie::t||||audio::f", {{"cookie", "t"}, {"audio", "f"}}},
        {"a::b::c||novalue", {}},
        {"a::||::x", {{"a", ""}, {"", "x"}}},
        {"||k::1||", {{"k", "1"}}},
        {"a::b::c||n::1||novalue||m::2", {{"n", "1"}, {"m", "2"}}},
        {"x::1||x::2", {{"x", "1"}, {"x", "2"}}},
        {"p:::x", {{"p", ":x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ctx.log().Clear();
        Start(c.stored);
        EXPECT_EQ(Vars(), c.expected);
        // One line is logged for each entry kept, so a dropped piece must not be announced either.
        // Dropping it is not an error, as the last check of the loop shows.
        EXPECT_EQ(CountStartingWith(ctx.log(), "New player Var : "), static_cast<int>(c.expected.size()));
        for (const auto& [name, value] : c.expected)
            EXPECT_TRUE(ctx.log().Contains("New player Var : " + name + ", value : " + value.value_or("?")));
        EXPECT_EQ(ErrorCount(), 0);
    }
}

// A lookup by name stops at the first match. Reading "x" gives 1 and setting it to 9 rewrites that
// entry alone, so the later "x::2" is saved unchanged.
TEST_F(SaveStore, DuplicateNamesKeepBothEntriesAndActOnTheFirst) {
    Start("x::1||y::5||x::2");
    EXPECT_EQ(ManagerSave::GetInt("x", 0), 1);
    ManagerSave::SetInt("x", 9, true);
    EXPECT_EQ(Stored(), "x::9||y::5||x::2");
}

TEST_F(SaveStore, VariableWithoutValueIsWrittenAsNameAndSeparator) {
    ManagerSave::Init();
    PlayerVar* v = nullptr;
    // A false result means the variable was not there before the call, not that the call gave
    // nothing back: the pointer is set to the newly created entry. The second call finds that same
    // entry and returns true.
    EXPECT_FALSE(ManagerSave::TryGetVar("n", v));
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->varValue.has_value());
    EXPECT_TRUE(ctx.log().Contains("ManagerSave: var n doesn't exist, creating one"));
    PlayerVar* again = nullptr;
    EXPECT_TRUE(ManagerSave::TryGetVar("n", again));
    EXPECT_EQ(again, v);
    EXPECT_EQ(ManagerSave::GetVar("N"), nullptr);  // names match exactly

    ManagerSave::Save();
    // A missing value and an empty one are written alike, so the difference does not survive a
    // save: after the reload the value is an empty string instead of none.
    EXPECT_EQ(Stored(), "n::");
    Start(Stored());
    ASSERT_NE(ManagerSave::GetVar("n"), nullptr);
    EXPECT_EQ(ManagerSave::GetVar("n")->varValue, std::optional<std::string>(""));
}

// A read that misses adds the variable with the default as its value but does not write to the
// store. It is saved along with whatever is saved next, here "other", and stands before it because
// it was created first.
TEST_F(SaveStore, MissingVariableReadWithDefaultIsCreatedAndReachesTheNextSave) {
    struct Case {
        const char* what;
        std::function<bool()> readReturnsDefault;
        std::string text;
    } cases[] = {
        {"bool true", [] { return ManagerSave::GetBool("x", true) == true; }, "t"},
        {"bool false", [] { return ManagerSave::GetBool("x", false) == false; }, "f"},
        {"int", [] { return ManagerSave::GetInt("x", 7) == 7; }, "7"},
        {"negative int", [] { return ManagerSave::GetInt("x", -3) == -3; }, "-3"},
        {"string", [] { return ManagerSave::GetString("x", "hi") == "hi"; }, "hi"},
        {"empty string", [] { return ManagerSave::GetString("x", "").empty(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The preference store lives as long as the context, so the text written by the case
        // before is still in it. Left there, Init would load "x" and the read would no longer
        // miss.
        ctx.engine().prefs().DeleteKey("Vellum");
        eng::ResetAll();
        ManagerSave::Init();
        EXPECT_TRUE(c.readReturnsDefault());
        EXPECT_EQ(Stored(), "<nothing saved>");
        ManagerSave::SetBool("other", true, true);
        EXPECT_EQ(Stored(), "x::" + c.text + "||other::t");
    }
}

TEST_F(SaveStore, StoredTextIsReadByItsOwnRulesNotTheDefault) {
    // The whole text must be a decimal int; spaces around it and a leading plus are accepted.
    // Anything else reads as -1, including 2147483648, which is one above INT_MAX, and "- 5" with
    // a space after the sign.
    struct IntCase {
        std::string text;
        int expected;
    } ints[] = {
        {"abc", -1},        {"", -1},    {" 12 ", 12}, {"+7", 7},   {"-2147483648", INT_MIN}, {"2147483647", INT_MAX},
        {"2147483648", -1}, {"1.5", -1}, {"0x10", -1}, {"- 5", -1},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE("int \"" + c.text + "\"");
        Start("v::" + c.text);
        // The default 5 is not among the expected results, so a read that wrongly fell back to it
        // would show. The default is for a missing variable, not for text that fails to parse.
        EXPECT_EQ(ManagerSave::GetInt("v", 5), c.expected);
        ManagerSave::Save();
        EXPECT_EQ(Stored(), "v::" + c.text);  // reading never rewrites the text
    }
    struct BoolCase {
        std::string text;
        bool expected;
    } bools[] = {{"t", true}, {"true", false}, {"T", false}, {"", false}, {"f", false}};
    // Only the exact text "t" reads as true. The default passed is true, so the four false cases
    // also show that it is not used for an entry that exists.
    for (const BoolCase& c : bools) {
        SCOPED_TRACE("bool \"" + c.text + "\"");
        Start("v::" + c.text);
        EXPECT_EQ(ManagerSave::GetBool("v", true), c.expected);
        ManagerSave::Save();
        EXPECT_EQ(Stored(), "v::" + c.text);
    }
}

// Reading "z" appends it with its default 0, then setting "c" appends that. Reading "a" and
// setting "b" touch entries that exist, so neither moves: b and a stay in front, with b now 5.
TEST_F(SaveStore, LoadedEntriesKeepTheirOrderAndNewOnesFollowInFirstTouchOrder) {
    Start("b::1||a::2");
    ManagerSave::GetInt("z", 0);
    ManagerSave::SetBool("c", true, false);
    ManagerSave::GetBool("a", false);
    ManagerSave::SetInt("b", 5, true);
    EXPECT_EQ(Stored(), "b::5||a::2||z::0||c::t");
}

TEST_F(SaveStore, SecondInitDoesNotReload) {
    Start("a::1");
    ManagerSave::SetInt("b", 2, true);
    // The stored text is changed behind the manager's back, so a second load would bring in
    // "other" and lose "a" and "b".
    ctx.engine().prefs().SetString("Vellum", "other::9");
    ManagerSave::Init();
    EXPECT_EQ(ManagerSave::GetVar("other"), nullptr);
    EXPECT_EQ(Vars(), (VarList{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(ctx.log().Count("Vellum found, Loading"), 1);
}

// Loading replaces the list instead of merging into it, so "early" is lost when a string is
// stored. With no key there is nothing to load and the list made before Init stays.
TEST_F(SaveStore, InitReplacesWhatWasMadeBeforeItOnlyWhenAStringIsStored) {
    ManagerSave::SetBool("early", true, false);
    ctx.engine().prefs().SetString("Vellum", "a::1");
    ManagerSave::Init();
    EXPECT_EQ(Vars(), (VarList{{"a", "1"}}));

    // The reset lets Init run its load step again; without it the second half would only repeat
    // the case of a second Init.
    eng::ResetAll();
    ctx.engine().prefs().DeleteKey("Vellum");
    ManagerSave::SetBool("early", true, false);
    ManagerSave::Init();
    EXPECT_EQ(Vars(), (VarList{{"early", "t"}}));
}

// Text that is not a number counts as -1, so adding 5 to "abc" gives 4, the same as for a missing
// variable. The sum must not wrap: 2000000000 + 2000000000 is above INT_MAX and ends as
// 2147483647.
TEST_F(SaveStore, IncreaseIntAddsToTheParsedValueAndStopsAtTheEndsOfTheRange) {
    struct Case {
        std::optional<std::string> stored;  // none: the variable does not exist
        int by;
        std::string expected;
    } cases[] = {
        {std::nullopt, 5, "4"},  // created without a value, which reads -1
        {"10", 5, "15"},        {"abc", 5, "4"}, {"3", -8, "-5"}, {"2147483647", 1, "2147483647"},
        {"-2147483648", -1, "-2147483648"}, {"2000000000", 2000000000, "2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<missing>"));
        // A missing variable is set up by storing an empty string, which loads as no entries at
        // all.
        Start(c.stored ? "n::" + *c.stored : "");
        ManagerSave::IncreaseInt("n", c.by, false);
        EXPECT_EQ(ManagerSave::GetVar("n")->varValue, std::optional<std::string>(c.expected));
        EXPECT_EQ(Stored(), c.stored ? "n::" + *c.stored : "");  // not saved yet
        // Adding 0 leaves the number as it is, also at either end of the range, so this call
        // serves only to write the earlier result to the store.
        ManagerSave::IncreaseInt("n", 0, true);
        EXPECT_EQ(Stored(), "n::" + c.expected);
    }
}

// The save string has no escaping, so text that holds a separator (or would run
// into one) must never get in: it would come back as other entries at the next load.
TEST_F(SaveStore, WritesThatWouldCorruptTheStringAreRefusedAndChangeNothing) {
    const std::string before = "id::old||flag::t";
    // These two build the exact messages. A single character at the end is refused too, because it
    // would join the separator after it: name "n:" with value 1 would be written "n:::1" and load
    // as name "n", value ":1".
    auto badName = [](const std::string& n) {
        return "ManagerSave: refused var name \"" + n + "\": a name must not contain \"::\" or \"||\" nor end with ':'";
    };
    auto badValue = [](const std::string& n, const std::string& v) {
        return "ManagerSave: refused value \"" + v + "\" for var " + n +
               ": a value must not contain \"::\" or \"||\" nor end with '|'";
    };
    // The case with both a bad name and a bad value expects only the name error, so the name is
    // checked first and one refused call logs one error. Reads are covered as well, since a read
    // that misses would create an entry; when refused they still return the caller's default.
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string error;
    } cases[] = {
        {"value with ||", [] { ManagerSave::SetString("id", "ab||cd", true); }, badValue("id", "ab||cd")},
        {"value with ::", [] { ManagerSave::SetString("id", "ab::cd", true); }, badValue("id", "ab::cd")},
        {"value ending in |", [] { ManagerSave::SetString("id", "abcd|", true); }, badValue("id", "abcd|")},
        {"new var, bad value", [] { ManagerSave::SetString("fresh", "x||y::z", true); }, badValue("fresh", "x||y::z")},
        {"string name with ::", [] { ManagerSave::SetString("a::b", "x||y", true); }, badName("a::b")},
        {"bool name with ||", [] { ManagerSave::SetBool("a||b", true, true); }, badName("a||b")},
        {"int name ending in :", [] { ManagerSave::SetInt("n:", 1, true); }, badName("n:")},
        {"increase, bad name", [] { ManagerSave::IncreaseInt("a::b", 1, true); }, badName("a::b")},
        {"bool read, bad name", [] { EXPECT_TRUE(ManagerSave::GetBool("a::b", true)); }, badName("a::b")},
        {"int read, bad name", [] { EXPECT_EQ(ManagerSave::GetInt("x||y", 3), 3); }, badName("x||y")},
        {"string read, bad default", [] { EXPECT_EQ(ManagerSave::GetString("s", "v||w"), "v||w"); },
         badValue("s", "v||w")},
        {"try get, bad name",
         [] {
             PlayerVar stale;
             PlayerVar* v = &stale;  // must come back cleared
             EXPECT_FALSE(ManagerSave::TryGetVar("a||b", v));
             EXPECT_EQ(v, nullptr);
         },
         badName("a||b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(before);
        // Loading logs lines of its own, so they are cleared to leave only what the call under
        // test writes.
        ctx.log().Clear();
        c.call();
        EXPECT_EQ(ErrorCount(), 1);
        EXPECT_TRUE(ctx.log().Contains(eng::LogLevel::Error, c.error))
            << (ctx.log().lines().empty() ? "" : ctx.log().lines().front().text);
        // Creating a variable logs a line that starts this way. The refusal messages go on with
        // "refused" after the colon, so they are not counted.
        EXPECT_EQ(CountStartingWith(ctx.log(), "ManagerSave: var "), 0);  // nothing created
        EXPECT_EQ(ManagerSave::PlayerVarsToSaveString(), before);
        EXPECT_EQ(Stored(), before);
        // A good write afterwards still goes through.
        ManagerSave::SetString("id", "new", true);
        EXPECT_EQ(Stored(), "id::new||flag::t");
    }
}

TEST_F(SaveStore, TextWithSingleSeparatorCharactersIsAcceptedAndRoundTrips) {
    // One ':' or '|' does no harm where it cannot complete a separator too early. The value
    // ":lead" is written as "colon:::lead", and the cut at the first "::" gives ":lead" back. An
    // empty name is allowed too.
    const std::pair<std::string, std::string> vars[] = {
        {"url", "https://host/p?a=1|2"},
        {"colon", ":lead"},
        {"pipe", "|lead"},
        {"tail", "end:"},
        {"|n", "x"},
        {"n|", "y"},
        {":n", "z"},
        {"", "empty name"},
    };
    ManagerSave::Init();
    for (const auto& [name, value] : vars) ManagerSave::SetString(name, value, false);
    ManagerSave::Save();
    EXPECT_EQ(CountStartingWith(ctx.log(), "ManagerSave: refused"), 0);

    Start(Stored());
    VarList expected;
    for (const auto& [name, value] : vars) expected.emplace_back(name, value);
    // Comparing whole lists also proves that no entry was split, merged or moved on the way
    // through the store.
    EXPECT_EQ(Vars(), expected);
}

// A value saved by one process is there for the next one, even when the first is
// killed straight after the write: the real file store, not the in-memory one.
TEST(SaveStoreKill, ValueSetWithSavingSurvivesAKill) {
    TempDir dir;
    const std::string file = (dir.path() / "prefs.db").string();
    // The fork comes before either process has opened the preference file, and the parent opens it
    // only after the child has ended, so the two do not hold it at the same time.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        eng::Log::SetEcho(false);
        eng::Engine engine;
        // _exit ends the child without running exit handlers or flushing output buffers copied
        // from the parent. The codes 3, could not open the file, and 4, still running after the
        // signal, show up in the parent's failure message.
        if (!engine.prefs().Open(file)) _exit(3);
        eng::ResetAll();
        ManagerSave::Init();
        ManagerSave::SetString("ZorvaneID", "device-42", true);
        ManagerSave::SetBool("cookie", true, false);  // never saved: goes with the process
        // SIGKILL cannot be caught, so no destructor or exit handler gets a chance to write. Only
        // what SetString had already handed over when it returned can be found later.
        raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The signal number means something only if the child was ended by a signal, hence this check
    // before WTERMSIG is read.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    eng::Log::SetEcho(false);
    eng::LogCapture log;
    // The parent may have run other tests in this process, so the manager is reset to make Init
    // load from the file.
    eng::ResetAll();
    {
        eng::Engine engine;
        ASSERT_TRUE(engine.prefs().Open(file));
        ManagerSave::Init();
        EXPECT_TRUE(log.Contains("Vellum found, Loading"));
        EXPECT_EQ(ManagerSave::GetString("ZorvaneID", "none"), "device-42");
        EXPECT_EQ(ManagerSave::GetVar("cookie"), nullptr);
    }
    eng::ResetAll();
    eng::Log::SetEcho(true);
}

// --- the saved-value asset

class PlayerData : public ::testing::Test {
protected:
    // The current value differs from the default, so a test can tell a value that was left alone
    // from one that was reset.
    PlayerData() {
        data.dataID = "coins";
        data.value = "7";
        data.defaultValue = "0";
    }
    SceneContext ctx;
    Scriptable_PlayerData data;
};

TEST_F(PlayerData, SetValueFromSaveStringTakesOnlyItsOwnEntry) {
    // Text without "coins::" in it leaves the value at 7, as with the single colon. The prefix is
    // looked for anywhere and not only at the start, so "xcoins::5" counts as a match and what
    // remains is "x5".
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"coins::12", "12"},        {"gems::3", "7"}, {"coins:12", "7"}, {"coins::", ""},
        {"xcoins::5", "x5"},  // every occurrence of the prefix goes
        {"coins::1coins::2", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        data.value = "7";
        data.SetValueFromSaveString(c.text);
        EXPECT_EQ(data.GetValueString(), c.expected);
    }
}

TEST_F(PlayerData, TypedReadsLogTheirErrorsWithTheId) {
    // A failed parse gives 0 here, not the -1 of ManagerSave, and logs an error that names the
    // dataID. 99999999999 is a number but does not fit an int, so it fails as well.
    struct IntCase {
        std::string value;
        int expected;
        bool error;
    } ints[] = {{"12", 12, false}, {"-4", -4, false}, {" 3", 3, false},
                {"x", 0, true},    {"", 0, true},     {"99999999999", 0, true}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE("int \"" + c.value + "\"");
        ctx.log().Clear();
        data.value = c.value;
        EXPECT_EQ(data.GetValueInt(), c.expected);
        EXPECT_EQ(ctx.log().Contains(eng::LogLevel::Error, "Error while trying to parse value of coins"), c.error);
    }
    // Here "f" is the only text that reads as false without an error. ManagerSave::GetBool takes
    // other text as false without complaint.
    struct BoolCase {
        std::string value;
        bool expected;
        bool error;
    } bools[] = {{"t", true, false}, {"f", false, false}, {"true", false, true}, {"", false, true}};
    for (const BoolCase& c : bools) {
        SCOPED_TRACE("bool \"" + c.value + "\"");
        ctx.log().Clear();
        data.value = c.value;
        EXPECT_EQ(data.GetValueBool(), c.expected);
        EXPECT_EQ(ctx.log().Contains(eng::LogLevel::Error, "Can't determine value of coins"), c.error);
    }
}

TEST_F(PlayerData, WritesAndEntryForm) {
    data.SetValue(12);
    EXPECT_EQ(data.value, "12");
    data.SetValue(-4);
    EXPECT_EQ(data.value, "-4");
    data.SetValue(true);
    EXPECT_EQ(data.value, "t");
    data.SetValue(false);
    EXPECT_EQ(data.value, "f");
    // In C++ a string literal converts to bool in preference to std::string, so without an
    // overload that takes the literal as text this would store "t".
    data.SetValue("abc");  // a literal is text, not a bool
    EXPECT_EQ(data.value, "abc");
    EXPECT_EQ(data.GetDoubleDot(), "coins::");
    // The same name, separator and value form that ManagerSave uses for one entry of its save
    // string.
    EXPECT_EQ(data.GetSaveString(), "coins::abc");
    data.SetToDefaultValue();
    EXPECT_EQ(data.value, "0");
}

TEST_F(PlayerData, LoadsAsAnAssetFromResources) {
    // The "asset" name selects the type to create and "fields" fills its members. The path given
    // to Load is the same one the resource is written under, without an extension.
    ctx.WriteResource(
        "Saved/Coins",
        R"({"asset": "Scriptable_PlayerData", "fields": {"dataID": "coins", "value": "3", "defaultValue": "1"}})");
    auto* loaded = ctx.engine().resources().Load<Scriptable_PlayerData>("Saved/Coins");
    ASSERT_NE(loaded, nullptr) << (ctx.log().lines().empty() ? "" : ctx.log().lines().back().text);
    EXPECT_EQ(loaded->GetSaveString(), "coins::3");
    EXPECT_EQ(loaded->defaultValue, "1");
}

}  // namespace
