#include "platform/backend/desktop/audio_out.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/backend/desktop/quiet_stderr.h"
#include "platform/base/events.h"
#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/kinds/render.h"

namespace eng::desktop {

struct AudioOut::Buffer {
    const AudioClip* clip;
    const std::int16_t* data;  // what was uploaded, to notice a clip that was replaced
    std::size_t count;
    ALuint name;
};


AudioOut::AudioOut() = default;

AudioOut::~AudioOut() {
    for (Playing& p : voices_) StopVoice(p);
    voices_.clear();
    for (auto& b : buffers_) alDeleteBuffers(1, &b->name);
    buffers_.clear();
    if (context_) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
    }
    if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

bool AudioOut::Open() {
    if (!tried_) OpenDevice();
    if (device_) return true;
    // The window's own word, after the first frame: kept out of a recording's hash.
    EventStream::Unwatched own;
    Log::Warning("no sound device: the game runs silent");
    return false;
}

bool AudioOut::OpenDevice() {
    tried_ = true;
    if (device_) return true;
    ALCdevice* dev = nullptr;
    ALCcontext* ctx = nullptr;
    {
        // ALSA prints its whole search for a card; our one warning says enough.
        QuietStderr quiet;
        dev = alcOpenDevice(nullptr);
        if (dev) ctx = alcCreateContext(dev, nullptr);
    }
    if (!dev || !ctx || !alcMakeContextCurrent(ctx)) {
        if (ctx) alcDestroyContext(ctx);
        if (dev) alcCloseDevice(dev);
        return false;
    }
    device_ = dev;
    context_ = ctx;
    // The voices' gains already include the listener volume.
    alListenerf(AL_GAIN, 1.f);
    return true;
}

unsigned AudioOut::BufferFor(const AudioClip& clip) {
    const auto& samples = clip.samples();
    for (auto& b : buffers_)
        if (b->clip == &clip) {
            if (b->data == samples.data() && b->count == samples.size()) return b->name;
            // The clip got new samples: upload again.
            alDeleteBuffers(1, &b->name);
            b->name = 0;
            alGenBuffers(1, &b->name);
            alBufferData(b->name, AL_FORMAT_MONO16, samples.data(),
                         static_cast<ALsizei>(samples.size() * sizeof(std::int16_t)), clip.frequency());
            b->data = samples.data();
            b->count = samples.size();
            return b->name;
        }
    auto b = std::make_unique<Buffer>(Buffer{&clip, samples.data(), samples.size(), 0});
    alGenBuffers(1, &b->name);
    alBufferData(b->name, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(std::int16_t)),
                 clip.frequency());
    buffers_.push_back(std::move(b));
    return buffers_.back()->name;
}

void AudioOut::StopVoice(Playing& p) {
    alSourceStop(p.source);
    alSourcei(p.source, AL_BUFFER, 0);
    alDeleteSources(1, &p.source);
}

namespace {

// OpenAL's space is right-handed and the engine's left-handed: x is mirrored, so
// what is on the camera's right is heard on the right.
void SetPosition(ALuint src, Vector3 p) { alSource3f(src, AL_POSITION, -p.x, p.y, p.z); }

// Where a spatial voice is heard from: its source's object, as it is now.
bool SpatialPosition(const AudioMixer::Voice& v, Vector3& at) {
    if (!v.source || !v.source->spatial) return false;
    at = v.source->transform().position();
    return std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z);
}

}  // namespace

void AudioOut::PlaceListener() {
    Engine* engine = Engine::CurrentOrNull();
    Camera* cam = engine ? Camera::Main() : nullptr;
    if (!cam) return;
    const Transform& t = cam->transform();
    const Vector3 p = t.position(), f = t.forward(), u = t.up();
    alListener3f(AL_POSITION, -p.x, p.y, p.z);
    const ALfloat orientation[6] = {-f.x, f.y, f.z, -u.x, u.y, u.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

void AudioOut::Update(AudioMixer& mixer) {
    if (!device_) return;
    PlaceListener();
    std::vector<AudioMixer::Voice> now = mixer.Voices();
    // Voices the mixer dropped stop here too.
    for (Playing& p : voices_)
        if (std::none_of(now.begin(), now.end(), [&](const AudioMixer::Voice& v) { return v.id == p.id; })) StopVoice(p);
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [&](const Playing& p) {
                                     return std::none_of(now.begin(), now.end(),
                                                         [&](const AudioMixer::Voice& v) { return v.id == p.id; });
                                 }),
                  voices_.end());
    for (const AudioMixer::Voice& v : now) {
        if (!v.clip || v.clip->sampleCount() == 0) continue;
        auto it = std::find_if(voices_.begin(), voices_.end(), [&](const Playing& p) { return p.id == v.id; });
        // OpenAL has no pitch 0; the mixer's "holds" is a pause.
        const bool hold = !(v.pitch > 0.f);
        const float pitch = hold ? 1.f : std::clamp(v.pitch, 0.01f, 3.f);
        if (it == voices_.end()) {
            ALuint src = 0;
            alGenSources(1, &src);
            if (alGetError() != AL_NO_ERROR) continue;  // out of sources: this one stays silent
            alSourcei(src, AL_BUFFER, static_cast<ALint>(BufferFor(*v.clip)));
            Vector3 at;
            if (SpatialPosition(v, at)) {
                // Across the court (about 24 m) a sound falls to about half as loud.
                alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE);
                alSourcef(src, AL_REFERENCE_DISTANCE, kHeardFullWithin);
                alSourcef(src, AL_ROLLOFF_FACTOR, kRolloff);
                SetPosition(src, at);
            } else {
                alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);  // at the listener
                alSource3f(src, AL_POSITION, 0.f, 0.f, 0.f);
            }
            alSourcei(src, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
            alSourcef(src, AL_GAIN, v.gain);
            alSourcef(src, AL_PITCH, pitch);
            alSourcef(src, AL_SEC_OFFSET, std::max(0.f, std::min(v.position, v.clip->length())));
            if (!hold) alSourcePlay(src);
            voices_.push_back({v.id, src, pitch, v.gain, hold});
            continue;
        }
        if (Vector3 at; SpatialPosition(v, at)) SetPosition(it->source, at);
        if (it->gain != v.gain) alSourcef(it->source, AL_GAIN, v.gain);
        if (it->pitch != pitch) alSourcef(it->source, AL_PITCH, pitch);
        if (hold && !it->paused) alSourcePause(it->source);
        if (!hold && it->paused) alSourcePlay(it->source);
        it->gain = v.gain;
        it->pitch = pitch;
        it->paused = hold;
    }
}

}  // namespace eng::desktop
