// The audio model: clips, sources, the listener volume and the mixer that lists
// what is playing. Headless nothing is heard; the desktop front end feeds the
// mixer's voices to the sound device.
//
// A clip is a sound file below the asset folder (Ogg Vorbis, WAV, or another
// format libsndfile reads), or a short recipe of tones made into samples when the
// clip loads, so a sound needs no binary file:
//   {"asset": "AudioClip", "fields": {"file": "sounds/hit.ogg"}}
//   {"asset": "AudioClip", "fields": {"tones": [
//      {"wave": "square", "frequency": 660, "duration": 0.08},
//      {"wave": "sine", "frequency": 880, "endFrequency": 1320, "duration": 0.2, "release": 0.1}]}}
//
// Playback runs on real time, not game time: a sound started before a pause
// still plays out while the time scale is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/object.h"

namespace eng {

// One tone of a synthesised clip; the tones of a clip play one after another.
struct ToneRecipe {
    std::string wave = "sine";  // sine, square, triangle, saw or noise
    float frequency = 440.f;    // Hz at the start
    float endFrequency = 0.f;   // Hz at the end, swept linearly; 0 keeps `frequency`
    float duration = 0.2f;      // seconds
    float volume = 0.8f;        // peak, 0..1
    float attack = 0.005f;      // seconds of fade-in
    float release = 0.05f;      // seconds of fade-out at the end
    void Fields(FieldVisitor& f) {
        f("wave", wave);
        f("frequency", frequency);
        f("endFrequency", endFrequency);
        f("duration", duration);
        f("volume", volume);
        f("attack", attack);
        f("release", release);
    }
};

// Mono 16-bit samples.
class AudioClip : public Asset {
    ENG_ASSET(AudioClip)
public:
    static constexpr int kSampleRate = 44100;  // of synthesised clips
    static constexpr float kMaxSeconds = 60.f;

    std::string file;               // below the asset folder, e.g. "sounds/hit.ogg"
    std::vector<ToneRecipe> tones;  // used when there is no file

    // Reads or synthesises the samples once the fields are in; a bad file or
    // recipe fails the load with the clip's path in the message. Where the
    // engine draws (the window), a file is checked here and decoded on another
    // thread, so a scene with many sounds is shown without waiting for them;
    // headless it is decoded here.
    void Fields(FieldVisitor& f) override;

    // False with a one-line reason; the clip keeps its samples on failure.
    bool Synthesize(const std::vector<ToneRecipe>& recipe, std::string& error);
    // `later`: only the checks that refuse a damaged file now, the decoding on
    // the decoder thread; the first look at the samples waits for it, or does it.
    bool LoadFile(const std::string& path, std::string& error, bool later = false);
    // Decodes a sound file's bytes (any format libsndfile reads) and mixes them
    // down to mono 16-bit; for files and for tests. A damaged file is refused with a reason.
    static bool Decode(std::string_view bytes, std::vector<std::int16_t>& samples, int& sampleRate, std::string& error);
    // What Decode refuses before it decodes: damage, a format libsndfile does not
    // read, channels or rate out of range, a stated length over kMaxSeconds.
    static bool Check(std::string_view bytes, int& sampleRate, std::string& error);

    const std::vector<std::int16_t>& samples() const {
        Settle();
        return samples_;
    }
    int frequency() const {
        Settle();
        return sampleRate_;
    }
    int channels() const { return 1; }
    std::size_t sampleCount() const { return samples().size(); }
    // Seconds.
    float length() const {
        Settle();
        return sampleRate_ > 0 ? static_cast<float>(samples_.size()) / sampleRate_ : 0.f;
    }
    // Whether the samples are still being decoded (nothing waits for them yet).
    bool decoding() const { return pending_ != nullptr; }

    struct Pending;  // a decode handed to the decoder thread

private:
    // Takes the samples of a decode handed off, waiting for it or doing it here.
    void Settle() const {
        if (pending_) TakePending();
    }
    void TakePending() const;

    // Filled in by TakePending: the samples are only read through the accessors.
    mutable std::vector<std::int16_t> samples_;
    mutable int sampleRate_ = kSampleRate;
    mutable std::shared_ptr<Pending> pending_;
};

class AudioSource;

// What is playing, for the front end that makes it heard.
class AudioMixer : public EngineExtension {
public:
    explicit AudioMixer(Engine& e) : engine_(e) {}

    struct Voice {
        std::uint64_t id;
        const AudioClip* clip;
        const AudioSource* source;
        float position;  // seconds into the clip
        float gain;      // source volume x one-shot scale x listener volume; 0 when muted
        float pitch;
        bool loop;
    };
    // Every voice playing now, oldest first. Finished voices and those of
    // sources that are gone, inactive or disabled are dropped on the way.
    std::vector<Voice> Voices();
    std::size_t playingCount() { return Voices().size(); }

    float listenerVolume() const { return listenerVolume_; }
    void SetListenerVolume(float v);

    // Used by audio sources.
    std::uint64_t Start(const AudioSource& s, const AudioClip& clip, bool oneShot, float volumeScale);
    void StopSource(const AudioSource& s, bool oneShotsToo);
    bool IsPlaying(std::uint64_t id);
    float Position(std::uint64_t id);
    void PitchChanged(const AudioSource& s, float oldPitch);

private:
    struct Entry {
        std::uint64_t id;
        const AudioClip* clip;
        Ref<AudioSource> source;
        bool oneShot;
        float volumeScale;
        double startedAt;  // real time of the last rebase
        double startPos;   // clip seconds at that moment
    };
    double Now() const { return engine_.time().realtimeSinceStartup; }
    double PositionOf(const Entry& e, double now) const;
    bool Alive(const Entry& e, double now) const;
    void Prune();

    Engine& engine_;
    float listenerVolume_ = 1.f;
    std::uint64_t nextId_ = 1;
    std::vector<Entry> entries_;
};

// Plays clips. IsPlaying covers the clip started by Play, not one-shots. The
// object going inactive, the component being disabled or destroyed stops it.
class AudioSource : public Component {
    ENG_COMPONENT(AudioSource)
public:
    AudioClip* clip = nullptr;
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;
    // Heard from where its object is (the window places it in stereo against
    // the camera); otherwise heard at the listener, as the UI's sounds are.
    bool spatial = false;

    void Fields(FieldVisitor& f) override;

    float volume() const { return volume_; }
    void SetVolume(float v);  // kept within 0..1
    float pitch() const { return pitch_; }
    // Kept within 0..3; the sound lasts length / pitch, and at 0 it holds (still playing).
    void SetPitch(float p);

    void Play();
    void Stop();
    bool IsPlaying() const;
    void PlayOneShot(AudioClip* oneShot, float volumeScale = 1.f);
    // Seconds into the clip started by Play; 0 when not playing.
    float time() const;

    void OnCreate() override {
        if (playOnAwake) Play();
    }
    void OnDestroy() override;

private:
    float volume_ = 1.f;
    float pitch_ = 1.f;
    std::uint64_t voice_ = 0;
};

// The one listener of a scene; its volume is the engine's, shared by every scene.
class AudioListener : public Component {
    ENG_COMPONENT(AudioListener)
public:
    static float volume();
    static void SetVolume(float v);  // kept within 0..1
};

class ComponentRegistry;
void RegisterAudioComponents(ComponentRegistry& r);

}  // namespace eng
