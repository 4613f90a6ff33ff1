// The mixer's voices reach a real OpenAL device: OpenAL Soft's wave-file back
// end stands in for a sound card, so what was played can be read back.
#include "platform/backend/desktop/audio_out.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/scene_context.h"

using namespace eng;
using eng::desktop::AudioOut;
using testing_support::SceneContext;
using testing_support::TempDir;

namespace {

// Whether the data chunk of a WAV file holds anything but silence.
bool Audible(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto data = bytes.find("data");
    if (data == std::string::npos) return false;
    for (std::size_t i = data + 8; i < bytes.size(); ++i)
        if (bytes[i] != 0) return true;
    return false;
}

}  // namespace

TEST(DesktopAudio, PlaysTheMixersVoicesWithTheirGainAndStopsWithThem) {
    TempDir dir;
    const std::string wav = (dir.path() / "out.wav").string();
    // OpenAL reads its configuration once per process; nothing else here opens it.
    std::string conf = dir.Write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + wav + "\n");
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    struct Case {
        bool mute;
        bool audible;
    };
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
            for (int i = 0; i < 15; ++i) {
                ctx.Step();
                out.Update(mixer);
                // The device plays in real time; give it some to play in.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_EQ(out.playingCount(), 1u);
            ctx.engine().Find("Speaker")->GetComponent<AudioSource>()->Stop();
            ctx.Step();
            out.Update(mixer);
            EXPECT_EQ(out.playingCount(), 0u);
        }  // closing the device finishes the file
        EXPECT_EQ(Audible(wav), c.audible);
    }
    unsetenv("ALSOFT_DRIVERS");
    unsetenv("ALSOFT_CONF");
}
