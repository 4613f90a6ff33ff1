// The audio model: clips from recipes and WAV files, sources that play for the
// clip's length on real time, one-shots, the listener volume and the mixer's voices.
#include "platform/kinds/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/resources.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

// Writes the lowest `bytes` bytes of v, least significant first, which is how WAV stores its
// numbers: Le(16384, 2) gives 0x00 0x40. `bytes` must not exceed 4, because a shift by 32 or more
// is undefined for a 32-bit value.
std::string Le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// A PCM WAV image; `extra` goes between the format and data chunks.
std::string Wav(int channels, int rate, int bits, const std::string& data, const std::string& extra = "") {
    // Format tag 1 means plain PCM. The two derived numbers must agree with the rest: 2 channels
    // of 16 bits at 22050 make frames of 4 bytes and 88200 bytes a second. With 0 channels both
    // come out 0.
    std::string fmt = Le(1, 2) + Le(static_cast<std::uint32_t>(channels), 2) + Le(static_cast<std::uint32_t>(rate), 4) +
                      Le(static_cast<std::uint32_t>(rate * channels * bits / 8), 4) +
                      Le(static_cast<std::uint32_t>(channels * bits / 8), 2) + Le(static_cast<std::uint32_t>(bits), 2);
    // Without `extra` the layout is fixed, and the tests below cut and patch by it: the format
    // body takes bytes 20 to 35, the data chunk starts at 36 and its samples at 44. No pad byte
    // follows the data, so `data` should have an even size.
    std::string body = "WAVE" + std::string("fmt ") + Le(16, 4) + fmt + extra + "data" +
                       Le(static_cast<std::uint32_t>(data.size()), 4) + data;
    // The RIFF size counts everything after itself, from "WAVE" to the last sample.
    return "RIFF" + Le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// `fields` is pasted in as it is, so it has to be a list of JSON members without the outer braces.
// An empty string gives a clip with no fields at all.
std::string ClipJson(const std::string& fields) { return R"({"asset": "AudioClip", "fields": {)" + fields + "}}"; }

TEST(AudioClipTest, RecipeMakesTheRightNumberOfSamples) {
    // Expected counts are duration times 44100, added up over the tones: 0.25 s gives 11025. The
    // last recipe asks for 0.441 of a sample, which comes to none, and still has to load as an
    // empty clip of length 0.
    const struct {
        const char* tones;
        std::size_t samples;
    } cases[] = {
        {R"([{"duration": 0.25}])", 11025},
        {R"([{"wave": "square", "duration": 0.1}, {"wave": "noise", "duration": 0.05}])", 4410 + 2205},
        {R"([{"wave": "triangle", "frequency": 220, "endFrequency": 880, "duration": 1}])", 44100},
        {R"([{"wave": "saw", "duration": 0.00001}])", 0},
    };
    SceneContext ctx;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tones);
        // The cases share one context, so each recipe gets a path of its own and cannot be
        // answered with the clip of an earlier case.
        std::string path = "Sounds/Tone" + std::to_string(n++);
        ctx.WriteResource(path, ClipJson(std::string(R"("tones": )") + c.tones));
        auto* clip = ctx.engine().resources().Load<AudioClip>(path);
        ASSERT_NE(clip, nullptr) << ctx.log().lines().back().text;
        EXPECT_EQ(clip->sampleCount(), c.samples);
        EXPECT_EQ(clip->frequency(), 44100);
        EXPECT_FLOAT_EQ(clip->length(), static_cast<float>(c.samples) / 44100.f);
    }
}

TEST(AudioClipTest, RecipeShapesTheWaveAndItsEnvelope) {
    AudioClip clip;
    std::string error;
    ToneRecipe square;
    square.wave = "square";
    square.volume = 0.5f;
    // Without fades each sample of a square wave stands at one of its two levels, so the extremes
    // below are exact: half volume is half of the 16-bit range, 16384 either way.
    square.attack = square.release = 0.f;
    square.duration = 0.1f;
    ASSERT_TRUE(clip.Synthesize({square}, error)) << error;
    // The iterators point into the clip's own samples, so they are read before the next Synthesize
    // replaces those.
    auto [lo, hi] = std::minmax_element(clip.samples().begin(), clip.samples().end());
    EXPECT_EQ(*hi, 16384);
    EXPECT_EQ(*lo, -16384);

    ToneRecipe faded = square;
    // At 44100 samples a second 0.05 s is 2205 samples, half of the 4410 in the tone. Sample 1102
    // is about halfway up the ramp, so its level is near 8192; the 10 added to the bound leaves
    // room for rounding.
    faded.attack = 0.05f;
    ASSERT_TRUE(clip.Synthesize({faded}, error)) << error;
    EXPECT_EQ(clip.samples().front(), 0) << "fades in from silence";
    EXPECT_EQ(std::abs(clip.samples()[4410 - 1]), 16384) << "full volume after the attack";
    EXPECT_LT(std::abs(clip.samples()[1102]), 16384 / 2 + 10);
}

TEST(AudioClipTest, BadClipFailsTheLoadAndNamesIt) {
    // Tones are counted from 0 in the messages. In the case blaming tone 1 the first tone is an
    // empty object, which is valid because defaults fill it in, so the error has to name the
    // second.
    const struct {
        const char* fields;
        const char* message;
    } cases[] = {
        {"", R"(audio clip "Sounds/Bad": needs a file or tones)"},
        {R"("file": "sounds/a.wav", "tones": [{}])", "give a file or tones, not both"},
        {R"("tones": [{"wave": "pink"}])", R"(tone 0: unknown wave "pink")"},
        {R"("tones": [{}, {"duration": 0}])", "tone 1: duration must be above 0"},
        {R"("tones": [{"volume": 2}])", "tone 0: volume must be 0 to 1"},
        {R"("tones": [{"frequency": -5}])", "tone 0: frequencies must be above 0"},
        {R"("tones": [{"duration": 61}])", "tones last more than 60 s"},
        {R"("file": "sounds/missing.wav")", "cannot read"},
        {R"("file": "../secret.wav")", R"(file "../secret.wav" must be a path below the asset folder)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        // Each case writes the same resource path, so each needs a fresh context.
        SceneContext ctx;
        ctx.WriteResource("Sounds/Bad", ClipJson(c.fields));
        // Loading through a scene, rather than asking for the resource directly, is what puts the
        // object, component and field into the error.
        EXPECT_FALSE(ctx.LoadScene("S", R"({"objects": [{"name": "Speaker", "components": [
            {"type": "AudioSource", "clip": "Sounds/Bad"}]}]})"));
        const std::string& err = ctx.engine().lastError();
        // Place and reason are looked for separately, so the wording between them is free to
        // change.
        EXPECT_NE(err.find(R"(object "Speaker", component "AudioSource", field "clip")"), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

TEST(AudioClipTest, WavFileIsMixedDownToMono) {
    SceneContext ctx;
    std::string frames;
    // One frame is left 16384 (0.5) and right -8192 (-0.25). The cast turns the negative value
    // into its two's complement bits, 0xE000, before it is widened, and Le then writes them as
    // 0x00 0xE0.
    for (int i = 0; i < 100; ++i) frames += Le(16384, 2) + Le(static_cast<std::uint16_t>(-8192), 2);
    // An unknown chunk of odd size (padded) before the data is skipped.
    ctx.dir().Write("assets/sounds/stereo.wav", Wav(2, 22050, 16, frames, "LIST" + Le(3, 4) + "abc" + '\0'));
    // The clip names its file relative to the asset folder, so "sounds/stereo.wav" is the file
    // written under "assets/" above.
    ctx.WriteResource("Sounds/Stereo", ClipJson(R"("file": "sounds/stereo.wav")"));
    auto* clip = ctx.engine().resources().Load<AudioClip>("Sounds/Stereo");
    ASSERT_NE(clip, nullptr) << ctx.log().lines().back().text;
    // Samples are counted after the mixdown: 200 stored values in 100 frames become 100. The rate
    // stays that of the file, with no resampling to 44100.
    EXPECT_EQ(clip->sampleCount(), 100u);
    EXPECT_EQ(clip->frequency(), 22050);
    EXPECT_NEAR(clip->samples()[0], 4096, 1);  // (0.5 - 0.25) / 2
}

TEST(AudioClipTest, DamagedWavIsRefusedWithAReason) {
    // 44 bytes of header and two 2-byte samples, 48 bytes in all; the cuts below rely on this.
    const std::string good = Wav(1, 44100, 16, Le(1000, 2) + Le(2000, 2));
    std::string adpcm = good;
    // Byte 20 is the low byte of the format tag: 12 bytes of RIFF header and 8 of chunk header
    // come before it.
    adpcm[20] = 2;  // format tag
    // The cuts end after "WAVE" (12), inside the format body (30) and just before the data chunk
    // (36). The two list cases differ in which length is false: the first list claims 0xFFFFFFFF
    // bytes for itself, while the second is true to its 16 bytes but holds an entry that claims
    // far more.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "Format not recognised"},
        {"header only", good.substr(0, 12), "No 'data' chunk"},
        {"cut in the format chunk", good.substr(0, 30), "No 'data' chunk"},
        {"no data", good.substr(0, 36), "No 'data' chunk"},
        {"compressed with a bad bit width", adpcm, "not a sound file that can be read"},
        {"odd rate", Wav(1, 10, 16, Le(0, 2)), "sample rate 10 is not 1000 to 192000"},
        {"no channels", Wav(0, 44100, 16, Le(0, 2)), "Channel count is zero"},
        // libsndfile's walk of a list stops only at the list's claimed end: these once never returned.
        {"a list past the end of the file",
         Wav(1, 44100, 16, Le(0, 2), "LIST" + Le(0xFFFFFFFF, 4) + std::string(12, '\xff') + Le(0xFFFFFFEF, 4)),
         "a WAV list chunk runs past the end of the file"},
        {"a list entry past its list",
         Wav(1, 44100, 16, Le(0, 2), "LIST" + Le(16, 4) + std::string(12, '\xff') + Le(0xFFFFFFEF, 4)),
         "a WAV list entry runs past its list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs are new for each case, so an error left by the one before cannot satisfy the
        // check.
        std::vector<std::int16_t> s;
        int rate = 0;
        std::string error;
        EXPECT_FALSE(AudioClip::Decode(c.bytes, s, rate, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A reason has to be a single line, so that it can stand inside a longer message.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // A data chunk cut short keeps the whole frames there are.
    std::vector<std::int16_t> s;
    int rate = 0;
    std::string error;
    // The header still promises 4 data bytes but only 3 are left: the first sample is whole and
    // kept, the odd byte is dropped.
    ASSERT_TRUE(AudioClip::Decode(good.substr(0, good.size() - 1), s, rate, error)) << error;
    EXPECT_EQ(s.size(), 1u);
}

TEST(AudioClipTest, OggVorbisFileDecodes) {
    // A tenth of a second of 440 Hz at half scale, 22050 samples a second, made with sox.
    SceneContext ctx;
    // The fixture is found relative to the asset folder, and opened as binary so that no byte is
    // translated on the way in.
    std::ifstream in(std::string(TENNIS_ASSETS) + "/../tests/fixtures/sounds/tone.ogg", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // A file that cannot be opened gives an empty string rather than an error, so this is where a
    // missing fixture shows.
    ASSERT_FALSE(bytes.str().empty());
    ctx.dir().Write("assets/sounds/tone.ogg", bytes.str());
    ctx.WriteResource("Sounds/Tone", ClipJson(R"("file": "sounds/tone.ogg")"));
    auto* clip = ctx.engine().resources().Load<AudioClip>("Sounds/Tone");
    ASSERT_NE(clip, nullptr) << ctx.log().lines().back().text;
    EXPECT_EQ(clip->frequency(), 22050);
    EXPECT_EQ(clip->sampleCount(), 2205u);
    int peak = 0;
    for (std::int16_t v : clip->samples()) peak = std::max(peak, std::abs(static_cast<int>(v)));
    // Vorbis is lossy, so the peak may be off by about 5 percent of half scale, while the sample
    // count above is exact.
    EXPECT_NEAR(peak, 16384, 800);
    // Cut in half it is refused or gives no more than the half that is there.
    std::vector<std::int16_t> s;
    int rate = 0;
    std::string error;
    const std::string half = bytes.str().substr(0, bytes.str().size() / 2);
    // Both outcomes are allowed, because a cut can leave pages that still decode. What is ruled
    // out is a full-length result or a refusal without a reason.
    if (AudioClip::Decode(half, s, rate, error)) {
        EXPECT_LT(s.size(), 2205u);
    } else {
        EXPECT_FALSE(error.empty());
    }
}

// In the window a sound file is only checked as its scene loads and decoded on
// the decoder thread; the first look at it gives the very samples, length and
// play time a clip decoded at once has. Headless it is decoded at once.
TEST(AudioClipTest, FileDecodedOffTheLoadGivesTheSameSoundAsOneDecodedAtOnce) {
    std::ifstream in(std::string(TENNIS_ASSETS) + "/../tests/fixtures/sounds/tone.ogg", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ASSERT_FALSE(bytes.str().empty());
    std::vector<std::int16_t> expected;
    int rate = 0;
    std::string error;
    // Decoding the bytes directly gives the reference that both ways of loading are compared with.
    ASSERT_TRUE(AudioClip::Decode(bytes.str(), expected, rate, error)) << error;
    for (const bool drawn : {true, false}) {
        SCOPED_TRACE(drawn ? "window" : "headless");
        SceneContext ctx;
        // This has to come before the scene loads, since the load is where it is decided whether
        // to decode at once or later.
        ctx.engine().SetDrawn(drawn);
        ctx.dir().Write("assets/sounds/tone.ogg", bytes.str());
        ctx.WriteResource("Sounds/Tone", ClipJson(R"("file": "sounds/tone.ogg")"));
        ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [{"name": "Speaker", "components": [
            {"type": "AudioSource", "clip": "Sounds/Tone"}]}]})"))
            << ctx.engine().lastError();
        auto* source = ctx.engine().Find("Speaker")->GetComponent<AudioSource>();
        ASSERT_NE(source->clip, nullptr);
        EXPECT_EQ(source->clip->decoding(), drawn);
        // Played before anything looked at the samples: it lasts the clip's tenth of a second.
        source->Play();
        EXPECT_TRUE(source->IsPlaying());
        // Starting to play counts as a look at the clip: from here on the samples are in place,
        // and the calls below read the finished result.
        EXPECT_FALSE(source->clip->decoding());
        EXPECT_EQ(source->clip->frequency(), rate);
        EXPECT_EQ(source->clip->samples(), expected);
        int frames = 0;
        // A tenth of a second is 6 frames at 60 a second. The limit of 100 ends the loop if the
        // source never stops, and the check after it then fails.
        while (source->IsPlaying() && frames < 100) {
            ctx.Step();
            ++frames;
        }
        EXPECT_NEAR(frames, 6, 1);
    }
}

// What is checked as a scene loads refuses what decoding refuses, with the same
// reason, and finds the rate decoding finds.
TEST(AudioClipTest, TheChecksAtLoadAgreeWithTheDecoding) {
    std::ifstream in(std::string(TENNIS_ASSETS) + "/../tests/fixtures/sounds/tone.ogg", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string ogg = bytes.str();
    ASSERT_GT(ogg.size(), 200u);
    std::string flipped = ogg;
    // Changes two bits of one byte in the middle of the file. The test does not say whether that
    // must be refused, only that both functions judge it alike.
    flipped[flipped.size() / 2] ^= 0x21;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an Ogg Vorbis file", ogg},
        {"cut in half", ogg.substr(0, ogg.size() / 2)},
        {"a byte changed", flipped},
        {"a WAV file", Wav(1, 22050, 16, Le(1000, 2) + Le(2000, 2))},
        {"a WAV file at an odd rate", Wav(1, 10, 16, Le(0, 2))},
        {"nothing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::int16_t> samples;
        int decodedRate = 0, checkedRate = 0;
        std::string decodeError, checkError;
        const bool decoded = AudioClip::Decode(c.bytes, samples, decodedRate, decodeError);
        // Check finds the rate without handing out samples. Its verdict and its error text must
        // equal Decode's, or a file could pass the load and then fail on the decoder thread.
        EXPECT_EQ(AudioClip::Check(c.bytes, checkedRate, checkError), decoded);
        EXPECT_EQ(checkError, decodeError);
        // The rates are compared only on success, as a refused file need not have one.
        if (decoded) {
            EXPECT_EQ(checkedRate, decodedRate);
        }
    }
}

// A damaged file is still refused while its scene loads, decoded there or not,
// and a clip dropped before its turn on the decoder thread is simply skipped.
TEST(AudioClipTest, DamagedFileFailsTheLoadInTheWindowToo) {
    std::ifstream in(std::string(TENNIS_ASSETS) + "/../tests/fixtures/sounds/tone.ogg", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string damaged = bytes.str();
    ASSERT_GT(damaged.size(), 200u);
    damaged[damaged.size() - 100] ^= 0x5A;  // the last page no longer matches its checksum
    for (const bool drawn : {true, false}) {
        SCOPED_TRACE(drawn ? "window" : "headless");
        SceneContext ctx;
        ctx.engine().SetDrawn(drawn);
        ctx.dir().Write("assets/sounds/bad.ogg", damaged);
        ctx.WriteResource("Sounds/Bad", ClipJson(R"("file": "sounds/bad.ogg")"));
        EXPECT_FALSE(ctx.LoadScene("S", R"({"objects": [{"name": "Speaker", "components": [
            {"type": "AudioSource", "clip": "Sounds/Bad"}]}]})"));
        EXPECT_NE(ctx.engine().lastError().find("not a sound file that can be read"), std::string::npos)
            << ctx.engine().lastError();
    }
    std::string ignored;
    // Nothing looks at the samples, so each clip is destroyed at the end of its pass, perhaps with
    // its decoding still waiting or under way. The test passes if all 20 rounds end without a
    // crash or a hang.
    for (int i = 0; i < 20; ++i) {
        AudioClip clip;
        ASSERT_TRUE(clip.LoadFile(std::string(TENNIS_ASSETS) + "/../tests/fixtures/sounds/tone.ogg", ignored, true));
    }
}

// Each test gets a new context with one speaker at volume 0.5 holding a half-second clip, and a
// separate 0.1 s clip for one-shots. Both pointers are borrowed from the context and are valid
// only while its scene and resources live.
class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.WriteResource("Sounds/Beep", ClipJson(R"("tones": [{"duration": 0.5}])"));
        ctx.WriteResource("Sounds/Tick", ClipJson(R"("tones": [{"wave": "square", "duration": 0.1}])"));
        ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [{"name": "Speaker", "components": [
            {"type": "AudioSource", "clip": "Sounds/Beep", "volume": 0.5}]}]})"))
            << ctx.engine().lastError();
        source = ctx.engine().Find("Speaker")->GetComponent<AudioSource>();
        tick = ctx.engine().resources().Load<AudioClip>("Sounds/Tick");
        ctx.Step();
    }
    // Steps the engine until the source's own clip ends and returns the frames that took, 0 if it
    // was already silent. One-shots do not count. A source that never ends returns 1000, so a test
    // fails instead of hanging.
    int FramesUntilSilent() {
        int frames = 0;
        while (source->IsPlaying() && frames < 1000) {
            ctx.Step();
            ++frames;
        }
        return frames;
    }
    SceneContext ctx;
    AudioSource* source = nullptr;
    AudioClip* tick = nullptr;
};

TEST_F(AudioSourceTest, PlaysForTheClipLengthOverPitchOnRealTime) {
    // Frames are 0.5 s / pitch x 60: pitch 2 gives 15 and pitch 0.5 gives 60. The last case stops
    // game time altogether and still takes 30, because sound runs on real time.
    const struct {
        float pitch, timeScale;
        int frames;  // at 60 frames a second, for a 0.5 s clip
    } cases[] = {{1.f, 1.f, 30}, {2.f, 1.f, 15}, {0.5f, 1.f, 60}, {1.f, 0.f, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", time scale " << c.timeScale);
        Time::SetTimeScale(c.timeScale);
        // Holds on the first pass because the source does not start by itself when its scene
        // loads, and later because the pass before played to its end.
        EXPECT_FALSE(source->IsPlaying());
        source->SetPitch(c.pitch);
        source->Play();
        EXPECT_TRUE(source->IsPlaying());
        EXPECT_NEAR(FramesUntilSilent(), c.frames, 1);
        EXPECT_FALSE(source->IsPlaying());
    }
    // The time scale is set through a static call and does not belong to the fixture, so it is put
    // back by hand.
    Time::SetTimeScale(1.f);
}

TEST_F(AudioSourceTest, PitchChangeWhilePlayingKeepsThePlayedPart) {
    source->Play();
    ctx.Step(15);  // 0.25 s played at pitch 1
    source->SetPitch(0.5f);
    // time() is the position in the clip, not the time since Play. Working it out anew as elapsed
    // time x the new pitch would give 0.125 here. The tolerance is a little over one frame.
    EXPECT_NEAR(source->time(), 0.25f, 0.02f);
    EXPECT_NEAR(FramesUntilSilent(), 30, 1);  // the other 0.25 s at half speed
}

TEST_F(AudioSourceTest, StopLoopAndOneShots) {
    source->loop = true;
    source->Play();
    // 90 frames are 1.5 s, three times the length of the clip.
    ctx.Step(90);
    EXPECT_TRUE(source->IsPlaying()) << "a loop plays on";
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    source->loop = false;

    source->PlayOneShot(tick, 0.5f);
    EXPECT_FALSE(source->IsPlaying()) << "one-shots are not the source's clip";
    AudioMixer& mixer = ctx.engine().extension<AudioMixer>();
    // Exactly one voice also shows that Stop took the looping voice away.
    ASSERT_EQ(mixer.Voices().size(), 1u);
    EXPECT_EQ(mixer.Voices()[0].clip, tick);
    // The 0.1 s clip lasts 6 frames; the seventh takes it safely past its end, and the voice goes
    // without any call to stop it.
    ctx.Step(7);
    EXPECT_EQ(mixer.Voices().size(), 0u);
}

TEST_F(AudioSourceTest, MixerVoicesCarryTheGainAndEndWithTheirSource) {
    AudioMixer& mixer = ctx.engine().extension<AudioMixer>();
    // Values above 1 are clamped, not refused.
    AudioListener::SetVolume(1.5f);
    EXPECT_EQ(AudioListener::volume(), 1.f);
    AudioListener::SetVolume(0.5f);
    source->Play();
    // Without a scale the one-shot plays at the full volume of the source, so its gain is the same
    // 0.5 x 0.5 as that of the main clip.
    source->PlayOneShot(tick);
    auto voices = mixer.Voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_FLOAT_EQ(voices[0].gain, 0.25f);  // source 0.5 x listener 0.5
    EXPECT_FLOAT_EQ(voices[1].gain, 0.25f);
    // Muting sets the gain to 0 but keeps the voice in the list, so its place in the clip is not
    // lost. The mixer is asked again because `voices` is a copy taken before; no step is needed
    // for the change to show.
    source->mute = true;
    EXPECT_EQ(mixer.Voices()[0].gain, 0.f);
    AudioListener::SetVolume(0.f);
    EXPECT_EQ(AudioListener::volume(), 0.f);

    // Deactivating the object ends the clip and the one-shot at once, without a step in between.
    source->gameObject().SetActive(false);
    EXPECT_EQ(mixer.Voices().size(), 0u);
    EXPECT_FALSE(source->IsPlaying());
    // Coming back does not restart anything: the earlier playback is gone, and a new Play is
    // needed.
    source->gameObject().SetActive(true);
    EXPECT_FALSE(source->IsPlaying()) << "not resumed on coming back";
}

}  // namespace
