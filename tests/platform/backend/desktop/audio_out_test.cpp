// The mixer's voices reach a real OpenAL device: OpenAL Soft's wave-file back
// end stands in for a sound card, so what was played can be read back.
#include "platform/backend/desktop/audio_out.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "support/scene_context.h"

using namespace eng;
using eng::desktop::AudioOut;
using testing_support::SceneContext;
using testing_support::TempDir;

namespace {

// Whether the data chunk of a WAV file holds anything but silence.
bool Audible(const std::string& file) {
    // The data starts 8 bytes after the position found: 4 for the chunk's name and 4 for its
    // length. A file without that chunk counts as silent.
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto data = bytes.find("data");
    if (data == std::string::npos) return false;
    for (std::size_t i = data + 8; i < bytes.size(); ++i)
        if (bytes[i] != 0) return true;
    return false;
}

// The loudness (root mean square) of each channel of a WAV file's data chunk,
// 16-bit or 32-bit float as the wave back end writes it.
std::vector<double> ChannelLoudness(const std::string& file) {
    // Returns an empty list if either chunk is missing, so callers check the size before they
    // index a channel.
    std::ifstream in(file, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), {});
    auto fmt = b.find("fmt "), data = b.find("data");
    if (fmt == std::string::npos || data == std::string::npos) return {};
    auto u16 = [&](std::size_t at) {
        // The low byte comes first. Without the casts a byte of 0x80 or more could be
        // sign-extended and spoil the upper bits.
        return static_cast<unsigned>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
    };
    // Offsets count from the chunk's name, so 8 is the first byte of its contents. When the format
    // is 0xFFFE, the sample type is read from the longer header, at 32.
    const unsigned format = u16(fmt + 8), channels = u16(fmt + 10), bits = u16(fmt + 22);
    const unsigned tag = format == 0xFFFE ? u16(fmt + 32) : format;
    std::vector<double> sum(channels, 0.0);
    const std::size_t frame = channels * bits / 8;
    std::size_t frames = 0;
    // A frame holds one sample for each channel, 2 * 16 / 8 = 4 bytes for 16-bit stereo. A frame
    // size of 0 would never advance, so it skips the loop, and a cut-off last frame is left out.
    for (std::size_t at = data + 8; frame && at + frame <= b.size(); at += frame, ++frames)
        for (unsigned c = 0; c < channels; ++c) {
            double v = 0.0;
            if (tag == 3 && bits == 32) {
                float f;
                // The bytes may not be aligned for a float, so they are copied instead of read
                // through a cast pointer.
                std::memcpy(&f, b.data() + at + c * 4, 4);
                v = f;
            } else if (bits == 16) {
                // The cast to a signed type brings back the sign, and the division maps the sample
                // to -1 up to just below 1, the same scale as the float form.
                v = static_cast<std::int16_t>(u16(at + c * 2)) / 32768.0;
            }
            sum[c] += v * v;
        }
    // With no frames the result is 0, which avoids a division by zero.
    for (double& s : sum) s = frames ? std::sqrt(s / static_cast<double>(frames)) : 0.0;
    return sum;
}

}  // namespace

TEST(DesktopAudio, PlaysTheMixersVoicesWithTheirGainAndStopsWithThem) {
    TempDir dir;
    const std::string wav = (dir.path() / "out.wav").string();
    // OpenAL reads its configuration once per process; nothing else here opens it.
    std::string conf = dir.Write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + wav + "\n");
    // Both variables must be set before the first AudioOut is opened, because that is when OpenAL
    // looks for its driver.
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    struct Case {
        bool mute;
        bool audible;
    };
    // The muted run goes first, so no audible run has yet written to the file that both share.
    for (Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.mute ? "muted" : "playing");
        SceneContext ctx;
        ctx.WriteResource("Sounds/Beep", R"({"asset": "AudioClip", "fields": {"tones": [
            {"wave": "square", "frequency": 440, "duration": 1.0, "volume": 0.8}]}})");
        ASSERT_TRUE(ctx.LoadScene("Sound", std::string(R"({"objects": [{"name": "Speaker", "components": [
            {"type": "AudioSource", "clip": "Sounds/Beep", "playOnAwake": true, "loop": true, "mute": )") +
                                               (c.mute ? "true" : "false") + "}]}]}"))
            << ctx.engine().lastError();
        auto& mixer = ctx.engine().extension<AudioMixer>();
        {
            AudioOut out;
            ASSERT_TRUE(out.Open());
            // Fifteen rounds of 20 ms are about 0.3 s of sound, well within the clip's one second,
            // and the source loops anyway.
            for (int i = 0; i < 15; ++i) {
                ctx.Step();
                out.Update(mixer);
                // The device plays in real time; give it some to play in.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Expected in the muted case too: muting takes away the sound but keeps the voice
            // playing on the device.
            EXPECT_EQ(out.playingCount(), 1u);
            ctx.engine().Find("Speaker")->GetComponent<AudioSource>()->Stop();
            ctx.Step();
            // Stop acts on the source; the device follows only when Update next compares its
            // voices with the mixer's.
            out.Update(mixer);
            EXPECT_EQ(out.playingCount(), 0u);
        }  // closing the device finishes the file
        EXPECT_EQ(Audible(wav), c.audible);
    }
    // The configuration file goes away with the temporary directory, so the variables must not
    // keep pointing at it.
    unsetenv("ALSOFT_DRIVERS");
    unsetenv("ALSOFT_CONF");
}

TEST(DesktopAudio, SpatialSoundsAreHeardFromWhereTheyAreAgainstTheCamera) {
    TempDir dir;
    const std::string wav = (dir.path() / "out.wav").string();
    // Fixing the output to stereo gives exactly two channels to compare, whatever the default
    // layout would be.
    std::string conf =
        dir.Write("alsoft.conf", "[general]\ndrivers = wave\nchannels = stereo\n[wave]\nfile = " + wav + "\n");
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    struct Case {
        const char* what;
        float x;    // of the speaker, the camera at the origin looking along +z
        float yaw;  // of the camera
        bool spatial;
        int louder;  // channel: 0 left, 1 right, -1 neither
    };
    // The speaker stands 3 units along +z and 4 to one side. Turning the camera by 180 degrees
    // puts the one at x = 4 on its left, which shows that the camera's rotation counts and not
    // only its position.
    const Case cases[] = {
        {"on the camera's right", 4.f, 0.f, true, 1},
        {"on the camera's left", -4.f, 0.f, true, 0},
        {"on the right of a camera turned round", 4.f, 180.f, true, 0},
        {"not spatial: at the listener", 4.f, 0.f, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneContext ctx;
        ctx.WriteResource("Sounds/Hum", R"({"asset": "AudioClip", "fields": {"tones": [
            {"wave": "triangle", "frequency": 330, "duration": 1.0, "volume": 0.8}]}})");
        ASSERT_TRUE(ctx.LoadScene("Sound", R"({"objects": [
            {"name": "Camera", "tag": "MainCamera", "rotation": [0, )" +
                                               std::to_string(c.yaw) + R"(, 0],
             "components": [{"type": "Camera"}]},
            {"name": "Speaker", "position": [)" +
                                               std::to_string(c.x) + R"(, 0, 3], "components": [
            {"type": "AudioSource", "clip": "Sounds/Hum", "playOnAwake": true, "loop": true, "spatial": )" +
                                               (c.spatial ? "true" : "false") + "}]}]}"))
            << ctx.engine().lastError();
        auto& mixer = ctx.engine().extension<AudioMixer>();
        {
            AudioOut out;
            ASSERT_TRUE(out.Open());
            for (int i = 0; i < 15; ++i) {
                ctx.Step();
                out.Update(mixer);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        // Read only after the block above has closed the device, which completes the file.
        const std::vector<double> level = ChannelLoudness(wav);
        ASSERT_EQ(level.size(), 2u);
        // Two silent channels would pass as equally loud in the case that is not spatial, so some
        // sound is required first.
        ASSERT_GT(level[0] + level[1], 0.01);
        // Neither side louder means a difference of at most 5% of the sum. Otherwise the expected
        // channel must be more than 1.5 times as loud as the other, which 1 - louder selects.
        if (c.louder < 0)
            EXPECT_NEAR(level[0], level[1], 0.05 * (level[0] + level[1])) << level[0] << " " << level[1];
        else
            EXPECT_GT(level[static_cast<std::size_t>(c.louder)], 1.5 * level[static_cast<std::size_t>(1 - c.louder)])
                << level[0] << " " << level[1];
    }
    unsetenv("ALSOFT_DRIVERS");
    unsetenv("ALSOFT_CONF");
}
