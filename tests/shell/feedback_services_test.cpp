// Sounds and vibrations behind the options switches, the review question on the
// platform clock, and the no-internet panel.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "persistence/save_store.h"
#include "platform/backend/headless/headless.h"
#include "platform/core/class_state.h"
#include "platform/device/bridge.h"
#include "platform/device/clock.h"
#include "platform/kinds/audio.h"
#include "platform/services/local/review_local.h"
#include "shell/audio_haptics.h"
#include "shell/connectivity.h"
#include "shell/review.h"
#include "support/scene_context.h"
#include "support/taps.h"

using persistence::ManagerSave;
using shell::ManagerAudio;
using shell::ManagerHaptics;
using shell::ManagerReview;
using testing_support::SceneContext;
using testing_support::Tap;
using testing_support::TempDir;

namespace {

// Used on event logs, which the tests close first so that the text is complete. A missing file
// reads as empty text.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// --- sounds

const char* kTone = R"({"asset": "AudioClip", "fields": {"tones": [{"frequency": %d, "duration": 0.5}]}})";
// Fills the frequency into the template. The text is about 80 characters long, so 160 bytes hold
// it with any int. The tone lasts half a second, which the cut-off test relies on.
std::string Tone(int hz) {
    char buf[160];
    std::snprintf(buf, sizeof buf, kTone, hz);
    return buf;
}

// Fixture with three clips and a manager whose sound list holds "tap" twice, first with clip A and
// then with clip C, so a lookup shows which of the duplicates wins.
class ManagerAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::ResetAll();
        ManagerSave::Init();
        // Clips are written before the scene is loaded, because the scene's soundData refers to
        // them by path. Three frequencies keep the clips distinct.
        ctx.WriteResource("Sounds/A", Tone(440));
        ctx.WriteResource("Sounds/B", Tone(660));
        ctx.WriteResource("Sounds/C", Tone(880));
        ASSERT_TRUE(ctx.LoadScene("Audio", R"({"objects": [{"name": "ManagerAudio", "components": [{"type": "ManagerAudio",
            "soundData": [{"soundID": "tap", "soundClip": "Sounds/A"}, {"soundID": "win", "soundClip": "Sounds/B"},
                          {"soundID": "tap", "soundClip": "Sounds/C"}]}]}]})"))
            << ctx.engine().lastError();
    }
    void TearDown() override { eng::ResetAll(); }
    std::vector<eng::AudioMixer::Voice> Voices() { return ctx.engine().extension<eng::AudioMixer>().Voices(); }
    // Loading a path again gives the same clip object, so the tests can tell clips apart by
    // comparing pointers.
    const eng::AudioClip* Clip(const char* path) { return ctx.engine().resources().Load<eng::AudioClip>(path); }
    SceneContext ctx;
};

TEST_F(ManagerAudioTest, NothingPlaysWhileTheSwitchIsOff) {
    // The "audio" switch has not been set, and unset counts as off. The call must return before it
    // creates the shared source, which the missing "AudioSource" object shows.
    ManagerAudio::PlaySound("tap");
    EXPECT_TRUE(Voices().empty());
    EXPECT_EQ(ctx.engine().Find("AudioSource"), nullptr);
    EXPECT_EQ(ctx.engine().prefs().GetString("Vellum"), "");  // read, not saved
    ASSERT_NE(ManagerSave::GetVar("audio"), nullptr);
}

TEST_F(ManagerAudioTest, TheFirstEntryOfAnIdPlaysAndANewSoundCutsOffTheOldOne) {
    ManagerSave::SetBool("audio", true, true);
    EXPECT_EQ(ManagerAudio::Current()->GetSound("tap"), Clip("Sounds/A"));
    EXPECT_EQ(ManagerAudio::Current()->GetSound("Tap"), nullptr);  // case counts
    ManagerAudio::PlaySound("tap");
    ASSERT_EQ(Voices().size(), 1u);
    EXPECT_EQ(Voices()[0].clip, Clip("Sounds/A"));
    // Only 0.2 s of the 0.5 s tone have passed, so "tap" is still sounding. A single voice after
    // the next call therefore means that it was cut off, not that it ran out.
    ctx.Simulate(0.2);
    ManagerAudio::PlaySound("win");
    auto v = Voices();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].clip, Clip("Sounds/B"));
    // The shared source is reused, so the new clip has to start at its beginning and not at the
    // 0.2 s the old one had reached.
    EXPECT_FLOAT_EQ(v[0].position, 0.f);
    // An id that is not in the list changes nothing: "win" goes on playing.
    ManagerAudio::PlaySound("nothing by that name");
    EXPECT_EQ(Voices().size(), 1u);
    // One shared source, made on the first sound.
    EXPECT_EQ(ctx.engine().FindObjectsOfType<eng::AudioSource>().size(), 1u);
}

TEST_F(ManagerAudioTest, TheSharedSourceIsMadeAgainWhenItsSceneIsGone) {
    // Needed because the switch is off by default and no source would be made.
    ManagerSave::SetBool("audio", true, true);
    ManagerAudio::PlaySound("tap");
    ASSERT_NE(ctx.engine().Find("AudioSource"), nullptr);
    // The cached manager and source go with their scene; the next scene's are found and made.
    ASSERT_TRUE(ctx.LoadScene("Next", R"({"objects": [{"name": "ManagerAudio", "components": [{"type": "ManagerAudio",
        "soundData": [{"soundID": "tap", "soundClip": "Sounds/C"}]}]}]})"));
    EXPECT_EQ(ctx.engine().Find("AudioSource"), nullptr);
    // The new scene maps "tap" to clip C, where the old one had A first. Hearing C proves that the
    // lookup went to the new manager and not to the cached one.
    ManagerAudio::PlaySound("tap");
    ASSERT_EQ(Voices().size(), 1u);
    EXPECT_EQ(Voices()[0].clip, Clip("Sounds/C"));
    EXPECT_NE(ctx.engine().Find("AudioSource"), nullptr);
}

// --- vibrations

class ManagerHapticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::ResetAll();
        ManagerSave::Init();
        // Vibrations have no other visible effect here, so each test judges them by the event log
        // opened at this point.
        ASSERT_TRUE(ctx.engine().events().Open(events));
    }
    void TearDown() override { eng::ResetAll(); }
    // The level is set before Init, so that the manager starts out with the level the test asked
    // for. A test that checks the time before Init does not use this helper.
    void Api(int level) {
        ctx.engine().extension<eng::AndroidBridge>().SetApiLevel(level);
        ManagerHaptics::Init();
    }
    // Closes the event log to read it, so it belongs at the end of a test: later vibrations would
    // not be recorded.
    std::string Vibrations() {
        ctx.engine().events().Close();
        std::string all = Slurp(events), out;
        std::istringstream in(all);
        // Keeps the vibrate events and cuts each line at its "call" field. What stands before that
        // field is dropped, so the expected texts hold just the call and its arguments.
        for (std::string line; std::getline(in, line);)
            if (line.find("\"type\":\"vibrate\"") != std::string::npos) out += line.substr(line.find("\"call\"")) + "\n";
        return out;
    }
    SceneContext ctx;
    // Must stay below ctx: members are initialised in the order of declaration, and this one asks
    // ctx for its directory.
    std::string events = ctx.dir().path().string() + "/events.jsonl";
};

TEST_F(ManagerHapticsTest, WithHapticsUnsetNothingVibratesAndFalseIsStored) {
    // The vibrator is ready at this level, so the silence that follows can only come from the
    // unset switch.
    Api(29);
    ManagerHaptics::VibratePop();
    ManagerHaptics::VibratePeek();
    ManagerHaptics::VibrateNope();
    ManagerHaptics::Vibrate();
    EXPECT_EQ(Vibrations(), "");
    ASSERT_NE(ManagerSave::GetVar("haptics"), nullptr);
    // Asking for the unset switch leaves a variable behind. Booleans are held as text, and "f"
    // stands for false.
    EXPECT_EQ(ManagerSave::GetVar("haptics")->varValue, std::optional<std::string>("f"));
}

TEST_F(ManagerHapticsTest, TheApiLevelPicksEffectsOrThePlainCalls) {
    ManagerSave::SetBool("haptics", true, true);
    // Android has vibration effects from API 26 on, so 29 takes the route through createOneShot
    // and createWaveform.
    Api(29);
    ManagerHaptics::VibratePeek();
    ManagerHaptics::VibrateNope();
    ManagerHaptics::VibratePop();
    // The lines follow the order of the calls: peek is 100 ms, pop is 50 ms. Nope is a pattern of
    // wait 0, buzz 50, pause 50, buzz 50. On Android, -1 means the default amplitude in a one-shot
    // and no repetition in a waveform.
    EXPECT_EQ(Vibrations(),
              "\"call\":\"createOneShot\",\"ms\":100.0000,\"amplitude\":-1,\"api\":29}\n"
              "\"call\":\"createWaveform\",\"pattern\":\"0,50,50,50\",\"repeat\":-1,\"api\":29}\n"
              "\"call\":\"createOneShot\",\"ms\":50.0000,\"amplitude\":-1,\"api\":29}\n");
}

TEST_F(ManagerHapticsTest, BeforeApi26TheVibratorIsCalledDirectly) {
    ManagerSave::SetBool("haptics", true, true);
    // The last level before vibration effects, so it pins the lower side of the boundary. Lengths
    // and pattern stay the same as above, and only the calls differ.
    Api(25);
    ManagerHaptics::VibratePeek();
    ManagerHaptics::VibrateNope();
    // The plain Vibrate goes out as the "default" call, which carries no length of its own, hence
    // 0 ms in the log.
    ManagerHaptics::Vibrate();
    EXPECT_EQ(Vibrations(),
              "\"call\":\"vibrate\",\"ms\":100.0000,\"amplitude\":-1,\"api\":25}\n"
              "\"call\":\"vibrate pattern\",\"pattern\":\"0,50,50,50\",\"repeat\":-1,\"api\":25}\n"
              "\"call\":\"default\",\"ms\":0.0000,\"amplitude\":-1,\"api\":25}\n");
}

TEST_F(ManagerHapticsTest, NothingVibratesBeforeInitTakesTheHandles) {
    ManagerSave::SetBool("haptics", true, true);
    // The switch is on, so only the missing handles can stop this call. It is dropped and not
    // queued: the log is still empty after Init has run.
    ManagerHaptics::VibratePeek();
    EXPECT_FALSE(ManagerHaptics::HasVibrator());
    ManagerHaptics::Init();
    EXPECT_TRUE(ManagerHaptics::HasVibrator());
    EXPECT_EQ(Vibrations(), "");
}

// The level is the number directly after the first "API-", and 0 means that none was found.
// "API-API-31" gives 0 because a letter follows the first marker and the search does not go on to
// the second.
TEST(HapticsApiLevel, TheOperatingSystemTextGivesTheLevel) {
    struct Case {
        const char* os;
        int level;
    } cases[] = {{"Android OS 10 / API-29 (QKQ1.190910.002/V12.0.3.0.QFKMIXM)", 29},
                 {"Android OS 7.1.1 / API-25 (NMF26X/5004)", 25},
                 {"Android OS 14 / API-34 (UP1A.231005.007)", 34},
                 {"Windows 11 (10.0.22631) 64bit", 0},
                 {"broken API-", 0},
                 {"API-API-31", 0}};
    for (const Case& c : cases) EXPECT_EQ(ManagerHaptics::ParseApiLevel(c.os), c.level) << c.os;
    SceneContext ctx;
    // The same parsing through the whole chain: the level set on the bridge has to come back out
    // of AndroidVersion.
    ctx.engine().extension<eng::AndroidBridge>().SetApiLevel(29);
    EXPECT_EQ(ManagerHaptics::AndroidVersion(), 29);
}

// --- the review question

constexpr double kDay45 = 1771063200.0;  // 2026-02-14T10:00:00Z
// In seconds, the unit the wall clock is set in.
constexpr double kDay = 86400.0;

// The question panel is a child of the manager and is named in menuReview. The buttons are 100
// high at +100 and -100, so they cover 50 to 150 and -150 to -50, and a tap on one cannot hit the
// other.
const char* kReviewScene = R"({"objects": [
  {"name": "ManagerReview", "components": [{"type": "Canvas", "referenceResolution": {"x": 1080, "y": 1920}},
                                            {"type": "ManagerReview", "menuReview": "ManagerReview/Question"}],
   "children": [{"name": "Question", "components": [{"type": "UIRect"}], "children": [
     {"name": "Yes", "components": [{"type": "UIRect", "anchoredPosition": {"x": 0, "y": 100}, "sizeDelta": {"x": 300, "y": 100}},
       {"type": "Image"}, {"type": "Button", "onClick": [{"target": "ManagerReview", "call": "OnClickYes"}]}]},
     {"name": "No", "components": [{"type": "UIRect", "anchoredPosition": {"x": 0, "y": -100}, "sizeDelta": {"x": 300, "y": 100}},
       {"type": "Image"}, {"type": "Button", "onClick": [{"target": "ManagerReview", "call": "OnClickNo"}]}]}]}]}]})";

// Plays several launches of the game within one test. Each launch gets a new engine and cleared
// statics, while the data directory stays, so whatever one launch knows of another went through
// the preferences file.
class ReviewTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        // The engine goes first and the statics are reset after it, the same order that Launch
        // uses between two runs.
        ctx.reset();
        Reset();
    }
    static void Reset() { eng::ResetAll(); }
    // A launch on `now`: Init at boot, the check a second after the first scene.
    bool Launch(double now) {
        ctx.reset();
        Reset();
        ctx = std::make_unique<SceneContext>();
        ctx->engine().SetScreenSize(1080, 1920);
        // The same file in each launch, which carries the first day and the asked flag forward.
        // EXPECT is used because ASSERT cannot stand in a function that returns bool.
        EXPECT_TRUE(ctx->engine().prefs().Open(data.path().string() + "/prefs.db"));
        EXPECT_TRUE(ctx->engine().events().Open(data.path().string() + "/events.jsonl"));
        // The clock is set before the managers start, since Init takes its day from it.
        ctx->engine().extension<eng::WallClock>().Set(now);
        EXPECT_TRUE(ctx->LoadScene("Review", kReviewScene));
        ctx->Step(1);
        // The save comes before the review manager, which keeps its date and its flag there.
        ManagerSave::Init();
        ManagerReview::Init();
        ManagerReview::TryCallReview();
        // An open panel after the check is what counts as being asked.
        return Question()->activeSelf();
    }
    // The panel is hidden most of the time, so it is reached through the transform, which also
    // returns inactive children. The pointer is good only until the next Launch replaces the
    // engine.
    eng::SceneObject* Question() {
        return &ctx->engine().Find("ManagerReview")->transform().Find("Question")->gameObject();
    }
    // Declared before ctx and therefore destroyed after it, so the directory outlives an engine
    // that still has files open in it.
    TempDir data;
    std::unique_ptr<SceneContext> ctx;
};

TEST_F(ReviewTest, AskedOnceOnALaterLaunchOnAnotherDay) {
    EXPECT_FALSE(Launch(kDay45));
    // The day of the year: 31 days of January plus 14 of February make 45.
    EXPECT_EQ(ManagerSave::GetInt("reviewDate", 0), 45);
    // One hour later is still day 45, so a new launch alone is not enough.
    EXPECT_FALSE(Launch(kDay45 + 3600));
    // Day 46 differs from the stored 45, so the question appears and the flag is saved. On day 47
    // the flag alone keeps it away.
    EXPECT_TRUE(Launch(kDay45 + kDay));
    EXPECT_TRUE(ManagerSave::GetBool("review", false));
    EXPECT_EQ(ManagerSave::GetInt("reviewDate", 0), 45);  // the first day is kept
    EXPECT_FALSE(Launch(kDay45 + 2 * kDay));
}

TEST_F(ReviewTest, AYearToTheDayLaterIsStillTheSameDay) {
    EXPECT_FALSE(Launch(kDay45));
    // The stored day carries no year. After 365 days the number is 45 again and counts as the same
    // day; one day more gives 46, and the question comes.
    EXPECT_FALSE(Launch(kDay45 + 365 * kDay));  // 2027-02-14, day 45 again
    EXPECT_TRUE(Launch(kDay45 + 366 * kDay));
}

TEST_F(ReviewTest, NoClosesForGood) {
    // The result is ignored here, as the first launch only records the day that the second is
    // compared with.
    Launch(kDay45);
    ASSERT_TRUE(Launch(kDay45 + kDay));
    ASSERT_TRUE(Tap(*ctx, "ManagerReview/Question/No"));
    EXPECT_FALSE(Question()->activeSelf());
    // A second is ample time for the store dialog to appear if No had started the flow; after Yes
    // it is there within two frames.
    ctx->Simulate(1.0);
    EXPECT_EQ(ctx->engine().Find(eng::local::LocalReview::kDialogName), nullptr);
    EXPECT_FALSE(Launch(kDay45 + 2 * kDay));
    EXPECT_FALSE(Launch(kDay45 + 100 * kDay));
}

TEST_F(ReviewTest, YesRunsTheStoreFlowAndItsAnswerIsRecorded) {
    Launch(kDay45);
    ASSERT_TRUE(Launch(kDay45 + kDay));
    ASSERT_TRUE(Tap(*ctx, "ManagerReview/Question/Yes"));
    EXPECT_FALSE(Question()->activeSelf());
    // The request and the dialog need frames of their own after the tap, and so does the closing
    // after the answer.
    ctx->Step(2);
    ASSERT_NE(ctx->engine().Find(eng::local::LocalReview::kDialogName), nullptr);
    ASSERT_TRUE(Tap(*ctx, std::string(eng::local::LocalReview::kDialogName) + "/Panel/5 stars"));
    ctx->Step(2);
    EXPECT_EQ(ctx->engine().Find(eng::local::LocalReview::kDialogName), nullptr);
    ctx->engine().events().Close();
    std::string ev = Slurp(data.path().string() + "/events.jsonl");
    // The star button's number ends up as the answer of the first flow in the event log.
    EXPECT_NE(ev.find(R"("type":"review_flow","flow":1,"answer":"5")"), std::string::npos) << ev;
}

TEST_F(ReviewTest, AFailedRequestEndsQuietlyAndTheQuestionDoesNotReturn) {
    Launch(kDay45);
    ASSERT_TRUE(Launch(kDay45 + kDay));
    // Set after Launch, because each launch builds a new engine with its own review service.
    ctx->engine().extension<eng::local::LocalReview>().SetAvailable(false);
    ASSERT_TRUE(Tap(*ctx, "ManagerReview/Question/Yes"));
    ctx->Step(5);
    EXPECT_EQ(ctx->engine().Find(eng::local::LocalReview::kDialogName), nullptr);
    // The flag is saved when the question is shown and not when the store flow succeeds, so the
    // failure does not bring the question back.
    EXPECT_FALSE(Launch(kDay45 + 2 * kDay));
}

TEST_F(ReviewTest, WithoutTheQuestionPanelNothingIsMarkedAsAsked) {
    Launch(kDay45);
    // The launch above has left day 45 in the file. Its engine is destroyed first, so that the
    // bare one can open the same preferences without it.
    ctx.reset();
    eng::ResetAll();
    SceneContext bare;
    ASSERT_TRUE(bare.engine().prefs().Open(data.path().string() + "/prefs.db"));
    // The next day, so the date would allow the question, and only the missing panel can prevent
    // it.
    bare.engine().extension<eng::WallClock>().Set(kDay45 + kDay);
    ManagerSave::Init();
    ManagerReview::TryCallReview();
    // The flag must stay unset, so that a later launch which has the panel can still ask.
    EXPECT_FALSE(ManagerSave::GetBool("review", false));
    EXPECT_TRUE(bare.log().Contains(eng::LogLevel::Error,
                                    "ManagerReview: no object \"ManagerReview\" with a question panel, review not asked"));
}

// --- the no-internet panel

TEST(NoInternetTest, ThePanelShowsAfterMoreThanThreeSecondsOfflineAndHidesOnline) {
    SceneContext ctx;
    ASSERT_TRUE(ctx.LoadScene("Wifi", R"({"objects": [{"name": "Watch", "components": [{"type": "ManagerWifi",
        "menuNoInternet": "Panel"}]}, {"name": "Panel"}]})"));
    eng::SceneObject* panel = ctx.engine().Find("Panel");
    EXPECT_EQ(panel, nullptr);  // hidden on creation (Find sees active objects only)
    auto* watch = ctx.engine().Find("Watch")->GetComponent<shell::ManagerWifi>();
    // Taken from the component's reference, since Find does not return the hidden panel.
    panel = watch->menuNoInternet.get();
    ASSERT_NE(panel, nullptr);
    // Offline from frame 11 on, online again at 4 s, through the input script.
    eng::InputScript s;
    std::string error;
    // Times follow from 60 frames a second: offline from frame 11 up to and including frame 250,
    // online again at 251.
    ASSERT_TRUE(s.Parse("{\"frame\": 11, \"network\": false}\n{\"frame\": 251, \"network\": true}\n", "net.jsonl", error));
    ctx.driver().SetScript(std::move(s));
    ctx.Step(10);
    ctx.Step(180);  // 3.0 s offline
    // After 190 frames, 180 of them were offline, which is 3.0 s. The count is a sum of float
    // steps, hence the tolerance.
    EXPECT_NEAR(watch->internetCounter, 3.f, 1e-3f);
    // Three seconds are not enough; the count has to exceed them.
    EXPECT_FALSE(panel->activeSelf());
    // Frame 196: 186 offline frames make 3.1 s, far enough past the limit that rounding plays no
    // part.
    ctx.Step(6);  // 3.1 s
    EXPECT_TRUE(panel->activeSelf());
    ctx.Step(54);  // frame 250: still offline
    EXPECT_TRUE(panel->activeSelf());
    ctx.Step(1);  // online
    EXPECT_FALSE(panel->activeSelf());
    // Coming back online clears the count, so the next outage has its full three seconds again.
    EXPECT_EQ(watch->internetCounter, 0.f);
}

TEST(NoInternetTest, APausedGameHoldsTheCount) {
    SceneContext ctx;
    ASSERT_TRUE(ctx.LoadScene("Wifi", R"({"objects": [{"name": "Watch", "components": [{"type": "ManagerWifi",
        "menuNoInternet": "Panel"}]}, {"name": "Panel"}]})"));
    auto* watch = ctx.engine().Find("Watch")->GetComponent<shell::ManagerWifi>();
    ctx.engine().SetNetworkReachable(false);
    // The count stands at about 2 s, one second short of the limit.
    ctx.Simulate(2.0);
    ctx.engine().SetTimeScale(0.f);
    // With a time scale of 0 these five seconds add nothing. Had they counted, the total would be
    // 7 s and the panel would be open.
    ctx.Simulate(5.0);
    EXPECT_FALSE(watch->menuNoInternet->activeSelf());
    ctx.engine().SetTimeScale(1.f);
    // Counting resumes from where it stopped: 2.0 plus 1.2 makes 3.2 s, just over the limit. A
    // count restarted by the pause would be at 1.2 and keep the panel hidden.
    ctx.Simulate(1.2);
    EXPECT_TRUE(watch->menuNoInternet->activeSelf());
}

}  // namespace
