#include "platform/kinds/audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/base/log.h"
#include "platform/base/math.h"
#include "platform/core/registry.h"
#include "platform/core/scene_data.h"

namespace eng {

namespace {

float ClampOrZero(float v, float lo, float hi) { return std::isnan(v) ? 0.f : mathf::Clamp(v, lo, hi); }

bool Finite(float v) { return std::isfinite(v); }

std::uint32_t ReadU32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t ReadU16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// One sample of one channel as -1..1.
float ReadSample(std::string_view b, std::size_t at, int format, int bits) {
    if (format == 3) {
        std::uint32_t u = ReadU32(b, at);
        float v;
        static_assert(sizeof v == sizeof u);
        std::memcpy(&v, &u, sizeof v);
        return std::isfinite(v) ? mathf::Clamp(v, -1.f, 1.f) : 0.f;
    }
    switch (bits) {
        case 8: return (static_cast<float>(static_cast<unsigned char>(b[at])) - 128.f) / 128.f;
        case 16: return static_cast<float>(static_cast<std::int16_t>(ReadU16(b, at))) / 32768.f;
        case 24: {
            std::uint32_t u = ReadU16(b, at) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16;
            std::int32_t v = static_cast<std::int32_t>(u ^ 0x800000u) - 0x800000;  // sign from bit 23
            return static_cast<float>(v) / 8388608.f;
        }
        default: return static_cast<float>(static_cast<std::int32_t>(ReadU32(b, at))) / 2147483648.f;
    }
}

}  // namespace

// --- clips

void AudioClip::Fields(FieldVisitor& f) {
    f("file", file);
    f("tones", tones);
    std::string error;
    if (!file.empty() && !tones.empty()) {
        error = "give a file or tones, not both";
    } else if (!file.empty()) {
        if (file.find("..") != std::string::npos || file.front() == '/') {
            error = "file \"" + file + "\" must be a path below the asset folder";
        } else {
            Engine* e = Engine::CurrentOrNull();
            LoadWav((e ? e->assetRoot() : std::string("assets")) + "/" + file, error);
        }
    } else if (!tones.empty()) {
        Synthesize(tones, error);
    } else {
        error = "needs a file or tones";
    }
    if (!error.empty()) throw LoadError("audio clip \"" + resourcePath() + "\": " + error);
}

bool AudioClip::Synthesize(const std::vector<ToneRecipe>& recipe, std::string& error) {
    static const char* const kWaves[] = {"sine", "square", "triangle", "saw", "noise"};
    float total = 0.f;
    for (std::size_t i = 0; i < recipe.size(); ++i) {
        const ToneRecipe& t = recipe[i];
        std::string at = "tone " + std::to_string(i) + ": ";
        if (std::find(std::begin(kWaves), std::end(kWaves), t.wave) == std::end(kWaves)) {
            error = at + "unknown wave \"" + t.wave + "\" (sine, square, triangle, saw or noise)";
            return false;
        }
        if (!(t.frequency > 0.f && t.frequency <= 20000.f) || !(t.endFrequency >= 0.f && t.endFrequency <= 20000.f)) {
            error = at + "frequencies must be above 0 and at most 20000 Hz";
            return false;
        }
        if (!(t.duration > 0.f) || !Finite(t.duration)) {
            error = at + "duration must be above 0";
            return false;
        }
        if (!(t.volume >= 0.f && t.volume <= 1.f)) {
            error = at + "volume must be 0 to 1";
            return false;
        }
        if (!(t.attack >= 0.f) || !(t.release >= 0.f) || !Finite(t.attack) || !Finite(t.release)) {
            error = at + "attack and release must be 0 or more";
            return false;
        }
        total += t.duration;
    }
    if (total > kMaxSeconds) {
        error = "tones last more than " + std::to_string(static_cast<int>(kMaxSeconds)) + " s";
        return false;
    }

    std::vector<std::int16_t> out;
    std::uint32_t noise = 0x9E3779B9u;  // fixed, so a clip sounds the same on every load
    for (const ToneRecipe& t : recipe) {
        const std::size_t n = static_cast<std::size_t>(std::lround(static_cast<double>(t.duration) * kSampleRate));
        const double f0 = t.frequency, f1 = t.endFrequency > 0.f ? t.endFrequency : t.frequency;
        double phase = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double secs = static_cast<double>(i) / kSampleRate;
            const double u = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
            double v;
            if (t.wave == "sine") {
                v = std::sin(2.0 * 3.14159265358979323846 * phase);
            } else if (t.wave == "square") {
                v = phase < 0.5 ? 1.0 : -1.0;
            } else if (t.wave == "triangle") {
                v = 4.0 * std::fabs(phase - 0.5) - 1.0;
            } else if (t.wave == "saw") {
                v = 2.0 * phase - 1.0;
            } else {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                v = static_cast<double>(noise) / 2147483648.0 - 1.0;
            }
            phase += (f0 + (f1 - f0) * u) / kSampleRate;
            phase -= std::floor(phase);
            double env = 1.0;
            if (t.attack > 0.f) env = std::min(env, secs / t.attack);
            if (t.release > 0.f) env = std::min(env, (t.duration - secs) / t.release);
            env = std::clamp(env, 0.0, 1.0);
            double s = std::clamp(v * t.volume * env, -1.0, 1.0);
            out.push_back(static_cast<std::int16_t>(std::lround(s * 32767.0)));
        }
    }
    samples_ = std::move(out);
    sampleRate_ = kSampleRate;
    return true;
}

bool AudioClip::LoadWav(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string bytes = ss.str();
    std::vector<std::int16_t> s;
    int rate = 0;
    if (!DecodeWav(bytes, s, rate, error)) {
        error = path + ": " + error;
        return false;
    }
    samples_ = std::move(s);
    sampleRate_ = rate;
    return true;
}

bool AudioClip::DecodeWav(std::string_view b, std::vector<std::int16_t>& samples, int& sampleRate, std::string& error) {
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") {
        error = "not a WAV file";
        return false;
    }
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    std::string_view data;
    bool haveData = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        std::string_view id = b.substr(at, 4);
        std::uint32_t size = ReadU32(b, at + 4);
        std::size_t body = at + 8;
        if (size > b.size() - body) {
            // A cut-off data chunk is common in the wild: take what is there.
            if (id != "data") {
                error = "chunk \"" + std::string(id) + "\" runs past the end of the file";
                return false;
            }
            size = static_cast<std::uint32_t>(b.size() - body);
        }
        if (id == "fmt ") {
            if (size < 16) {
                error = "format chunk too short";
                return false;
            }
            format = ReadU16(b, body);
            channels = ReadU16(b, body + 2);
            rate = ReadU32(b, body + 4);
            bits = ReadU16(b, body + 14);
            if (format == 0xFFFE && size >= 26) format = ReadU16(b, body + 24);  // extensible: the sub-format
            haveFormat = true;
        } else if (id == "data") {
            data = b.substr(body, size);
            haveData = true;
        }
        at = body + size + (size & 1u);
    }
    if (!haveFormat || !haveData) {
        error = haveFormat ? "no data chunk" : "no format chunk";
        return false;
    }
    bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool flt = format == 3 && bits == 32;
    if (!pcm && !flt) {
        error = "only PCM (8, 16, 24 or 32 bit) and 32-bit float samples are read, not format " +
                std::to_string(format) + " with " + std::to_string(bits) + " bits";
        return false;
    }
    if (channels < 1 || channels > 8) {
        error = "channel count " + std::to_string(channels) + " is not 1 to 8";
        return false;
    }
    if (rate < 1000 || rate > 192000) {
        error = "sample rate " + std::to_string(rate) + " is not 1000 to 192000";
        return false;
    }
    const std::size_t bytesPer = static_cast<std::size_t>(bits / 8);
    const std::size_t frame = bytesPer * static_cast<std::size_t>(channels);
    const std::size_t frames = data.size() / frame;
    if (frames > static_cast<std::size_t>(kMaxSeconds * static_cast<float>(rate))) {
        error = "longer than " + std::to_string(static_cast<int>(kMaxSeconds)) + " s";
        return false;
    }
    samples.clear();
    samples.reserve(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0.f;
        for (int c = 0; c < channels; ++c)
            sum += ReadSample(data, i * frame + static_cast<std::size_t>(c) * bytesPer, format, bits);
        float m = mathf::Clamp(sum / static_cast<float>(channels), -1.f, 1.f);
        samples.push_back(static_cast<std::int16_t>(std::lround(m * 32767.f)));
    }
    sampleRate = static_cast<int>(rate);
    return true;
}

// --- the mixer

void AudioMixer::SetListenerVolume(float v) { listenerVolume_ = ClampOrZero(v, 0.f, 1.f); }

std::uint64_t AudioMixer::Start(const AudioSource& s, const AudioClip& clip, bool oneShot, float volumeScale) {
    Prune();
    std::uint64_t id = nextId_++;
    entries_.push_back({id, &clip, Ref<AudioSource>(const_cast<AudioSource*>(&s)), oneShot, volumeScale, Now(), 0.0});
    return id;
}

void AudioMixer::StopSource(const AudioSource& s, bool oneShotsToo) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.source.get() == &s && (oneShotsToo || !e.oneShot); }),
                   entries_.end());
}

double AudioMixer::PositionOf(const Entry& e, double now) const {
    const AudioSource* s = e.source.get();
    float pitch = s ? s->pitch() : 1.f;
    double pos = e.startPos + (now - e.startedAt) * pitch;
    bool loops = !e.oneShot && s && s->loop;
    double len = e.clip->length();
    if (loops && len > 0.0) pos = std::fmod(pos, len);
    return pos;
}

bool AudioMixer::Alive(const Entry& e, double now) const {
    const AudioSource* s = e.source.get();
    if (!s || !s->IsActiveAndEnabled()) return false;
    if (!e.oneShot && s->loop) return e.clip->length() > 0.f;
    return PositionOf(e, now) < e.clip->length();
}

void AudioMixer::Prune() {
    double now = Now();
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return !Alive(e, now); }),
                   entries_.end());
}

bool AudioMixer::IsPlaying(std::uint64_t id) {
    if (id == 0) return false;
    Prune();
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
}

float AudioMixer::Position(std::uint64_t id) {
    Prune();
    for (const Entry& e : entries_)
        if (e.id == id) return static_cast<float>(PositionOf(e, Now()));
    return 0.f;
}

void AudioMixer::PitchChanged(const AudioSource& s, float oldPitch) {
    // Fold the time played at the old pitch into the start position.
    double now = Now();
    for (Entry& e : entries_) {
        if (e.source.get() != &s) continue;
        e.startPos += (now - e.startedAt) * oldPitch;
        e.startedAt = now;
    }
}

std::vector<AudioMixer::Voice> AudioMixer::Voices() {
    Prune();
    double now = Now();
    std::vector<Voice> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) {
        const AudioSource* s = e.source.get();
        float gain = s->mute ? 0.f : s->volume() * e.volumeScale * listenerVolume_;
        out.push_back(
            {e.id, e.clip, s, static_cast<float>(PositionOf(e, now)), gain, s->pitch(), !e.oneShot && s->loop});
    }
    return out;
}

// --- sources

void AudioSource::Fields(FieldVisitor& f) {
    f("clip", clip);
    f("volume", volume_);
    f("pitch", pitch_);
    f("loop", loop);
    f("playOnAwake", playOnAwake);
    f("mute", mute);
    volume_ = ClampOrZero(volume_, 0.f, 1.f);
    pitch_ = ClampOrZero(pitch_, 0.f, 3.f);
}

void AudioSource::SetVolume(float v) { volume_ = ClampOrZero(v, 0.f, 1.f); }

void AudioSource::SetPitch(float p) {
    float old = pitch_;
    pitch_ = ClampOrZero(p, 0.f, 3.f);
    if (pitch_ != old)
        if (AudioMixer* m = Engine::Current().findExtension<AudioMixer>()) m->PitchChanged(*this, old);
}

void AudioSource::Play() {
    AudioMixer& m = Engine::Current().extension<AudioMixer>();
    m.StopSource(*this, false);
    voice_ = 0;
    if (!clip) return;  // nothing to play, and nothing said: an empty source is a valid setup
    voice_ = m.Start(*this, *clip, false, 1.f);
}

void AudioSource::Stop() {
    if (AudioMixer* m = Engine::Current().findExtension<AudioMixer>()) m->StopSource(*this, false);
    voice_ = 0;
}

bool AudioSource::IsPlaying() const {
    AudioMixer* m = Engine::Current().findExtension<AudioMixer>();
    return m && m->IsPlaying(voice_);
}

float AudioSource::time() const {
    AudioMixer* m = Engine::Current().findExtension<AudioMixer>();
    return m ? m->Position(voice_) : 0.f;
}

void AudioSource::PlayOneShot(AudioClip* oneShot, float volumeScale) {
    if (!oneShot) return;
    Engine::Current().extension<AudioMixer>().Start(*this, *oneShot, true, ClampOrZero(volumeScale, 0.f, 1.f));
}

void AudioSource::OnDestroy() {
    if (Engine* e = Engine::CurrentOrNull())
        if (AudioMixer* m = e->findExtension<AudioMixer>()) m->StopSource(*this, true);
}

float AudioListener::volume() { return Engine::Current().extension<AudioMixer>().listenerVolume(); }
void AudioListener::SetVolume(float v) { Engine::Current().extension<AudioMixer>().SetListenerVolume(v); }

void RegisterAudioComponents(ComponentRegistry& r) {
    r.RegisterAsset<AudioClip>();
    r.Register<AudioSource>();
    r.Register<AudioListener>();
}

}  // namespace eng
