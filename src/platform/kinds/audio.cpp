#include "platform/kinds/audio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <sndfile.h>

#include "platform/base/background.h"
#include "platform/base/log.h"
#include "platform/base/math.h"
#include "platform/core/registry.h"
#include "platform/core/scene_data.h"

namespace eng {

namespace {

float ClampOrZero(float v, float lo, float hi) { return std::isnan(v) ? 0.f : mathf::Clamp(v, lo, hi); }

bool Finite(float v) { return std::isfinite(v); }

// libsndfile reads from the bytes in memory through these.
struct MemoryFile {
    std::string_view bytes;
    sf_count_t at = 0;
};
sf_count_t MemLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(m->bytes.size());
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : size + offset;
    if (to < 0 || to > size) return -1;
    m->at = to;
    return to;
}
sf_count_t MemRead(void* out, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(m->bytes.size());
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m->at));
    if (n > 0) std::memcpy(out, m->bytes.data() + m->at, static_cast<std::size_t>(n));
    m->at += n;
    return n;
}
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->at; }

// `n` bytes from `at` on, least significant first (both formats store numbers so).
std::uint64_t LittleEndian(std::string_view b, std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

// An Ogg file is checked page by page before it is decoded: the Vorbis decoder
// loses memory on a cut-off or damaged stream, so those never reach it. Every
// page must be whole, carry its own checksum, and the last one end the stream.
// `lastPage`, when asked for, is where the last page begins.
std::string OggDamage(std::string_view b, std::size_t* lastPage = nullptr) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::size_t at = 0;
    bool ended = false;
    while (at < b.size()) {
        if (b.size() - at < 27 || b.substr(at, 4) != "OggS" || b[at + 4] != 0) return "a damaged Ogg page";
        const auto segments = static_cast<unsigned char>(b[at + 26]);
        if (b.size() - at - 27 < segments) return "an Ogg page cut off";
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += static_cast<unsigned char>(b[at + 27 + i]);
        const std::size_t length = 27 + segments + body;
        if (b.size() - at < length) return "an Ogg page cut off";
        std::uint32_t crc = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(i >= 22 && i < 26 ? 0 : b[at + i]);
            crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFFu];
        }
        if (crc != LittleEndian(b, at + 22, 4)) return "an Ogg page fails its checksum";
        ended = (static_cast<unsigned char>(b[at + 5]) & 0x04u) != 0;
        if (lastPage) *lastPage = at;
        at += length;
    }
    return ended ? "" : "an Ogg stream cut off before its end";
}

// libsndfile (1.2) can loop for ever on a WAV whose list chunk, or an entry in it,
// claims more bytes than there are (its list walk stops only at the claimed end),
// so those chunks are measured first: a list must fit in the file and each of its
// entries in the list. Other chunks are left to libsndfile, which stops at the end.
std::string WavDamage(std::string_view b) {
    auto le32 = [&](std::size_t at) { return static_cast<std::size_t>(LittleEndian(b, at, 4)); };
    std::size_t at = 12;
    while (b.size() - at >= 8) {
        const std::string_view id = b.substr(at, 4);
        const std::size_t size = le32(at + 4);
        at += 8;
        if (id == "data") return "";  // the sound itself, which may be cut short
        const bool list = id == "LIST" || id == "INFO";
        if (list && size > b.size() - at) return "a WAV list chunk runs past the end of the file";
        if (list && size >= 4) {
            const std::size_t end = at + size;
            for (std::size_t e = at + 4; end - e >= 8;) {
                const std::size_t entry = le32(e + 4);
                e += 8;
                if (entry > end - e) return "a WAV list entry runs past its list";
                e = std::min(end, e + entry + (entry & 1));
            }
        }
        at = std::min(b.size(), at + std::min(size, b.size() - at) + (size & 1));
    }
    return "";
}

}  // namespace

namespace {

// Frames a clip of this rate may hold.
std::size_t MostFrames(int rate) { return static_cast<std::size_t>(AudioClip::kMaxSeconds * static_cast<float>(rate)); }

std::string TooLong() { return "longer than " + std::to_string(static_cast<int>(AudioClip::kMaxSeconds)) + " s"; }

// What a stream says of itself, against what a clip takes: channels and rate in
// range, and its length (`frames`, negative where it does not say) no more than
// a clip holds. False with the reason.
bool FactsFit(int channels, int rate, std::int64_t frames, std::string& error) {
    if (channels < 1 || channels > 8) {
        error = "channel count " + std::to_string(channels) + " is not 1 to 8";
    } else if (rate < 1000 || rate > 192000) {
        error = "sample rate " + std::to_string(rate) + " is not 1000 to 192000";
    } else if (frames >= 0 && static_cast<std::size_t>(frames) > MostFrames(rate)) {
        error = TooLong();
    } else {
        return true;
    }
    return false;
}

// A sound file opened from its bytes after the checks that refuse it unread:
// damage the decoder must not see, a format libsndfile does not read, channels
// or rate out of range, a stated length over the most a clip holds.
class OpenSound {
public:
    OpenSound(std::string_view b, std::string& error) : file_{b} {
        std::string damage;
        if (b.substr(0, 4) == "OggS") damage = OggDamage(b);
        if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WAVE") damage = WavDamage(b);
        if (!damage.empty()) {
            error = "not a sound file that can be read (" + damage + ")";
            return;
        }
        SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
        sf_ = sf_open_virtual(&io, SFM_READ, &info_, &file_);
        if (!sf_) {
            error = std::string("not a sound file that can be read (") + sf_strerror(nullptr) + ")";
            return;
        }
        const std::int64_t frames = info_.frames == SF_COUNT_MAX ? -1 : std::max<sf_count_t>(info_.frames, 0);
        if (FactsFit(info_.channels, info_.samplerate, frames, error)) return;
        sf_close(sf_);
        sf_ = nullptr;
    }
    ~OpenSound() {
        if (sf_) sf_close(sf_);
    }
    OpenSound(const OpenSound&) = delete;
    OpenSound& operator=(const OpenSound&) = delete;

    SNDFILE* get() const { return sf_; }
    const SF_INFO& info() const { return info_; }

private:
    MemoryFile file_;
    SF_INFO info_{};
    SNDFILE* sf_ = nullptr;
};

// One thread for the whole program decodes the sound files that scenes load in
// the window, in the order they were loaded; a clip looked at before its turn
// is decoded by whoever looks. Started with the first file, stopped at exit.
BackgroundQueue& SoundDecoder() {
    static BackgroundQueue queue;
    return queue;
}

}  // namespace

// A file's bytes on their way to samples.
struct AudioClip::Pending : BackgroundJob {
    std::string path, bytes;
    // Once finished:
    bool ok = false;
    std::vector<std::int16_t> samples;
    int rate = 0;
    std::string error;

    void Work() override {
        ok = Decode(bytes, samples, rate, error);
        std::string().swap(bytes);
    }
};

void AudioClip::TakePending() const {
    const std::shared_ptr<Pending> p = std::move(pending_);
    p->Finish();
    if (p->ok) {
        samples_ = std::move(p->samples);
        sampleRate_ = p->rate;
        return;
    }
    // Passed the checks at load but not the decoding (a stream damaged past its
    // headers): said once, and the clip is silent instead of failing the game.
    Log::Error("audio clip \"" + resourcePath() + "\": " + p->path + ": " + p->error + ", left silent");
}

namespace {

// An Ogg Vorbis stream (its pages already found whole, the last from `lastPage`
// on) says its channels and rate in the first packet and its length in the last
// page's granule position: read from there, the decoder's own set-up (its
// codebooks, the dearest part of opening a small file) waits for the decoding.
// False for any other stream.
bool VorbisFacts(std::string_view b, std::size_t lastPage, int& channels, int& rate, std::int64_t& frames) {
    if (b.size() < 28 || b.substr(0, 4) != "OggS") return false;
    const std::size_t body = 27 + static_cast<unsigned char>(b[26]);
    if (b.size() < body + 16 || b[body] != 1 || b.substr(body + 1, 6) != "vorbis") return false;
    channels = static_cast<unsigned char>(b[body + 11]);
    const std::uint64_t r = LittleEndian(b, body + 12, 4);
    rate = r > 1000000u ? 0 : static_cast<int>(r);
    const std::uint64_t granule = LittleEndian(b, lastPage + 6, 8);
    frames = granule > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? -1
                 : static_cast<std::int64_t>(granule);
    return true;
}

}  // namespace

bool AudioClip::Check(std::string_view bytes, int& sampleRate, std::string& error) {
    int channels = 0, rate = 0;
    std::int64_t frames = -1;
    std::size_t lastPage = 0;
    if (bytes.substr(0, 4) == "OggS" && OggDamage(bytes, &lastPage).empty() &&
        VorbisFacts(bytes, lastPage, channels, rate, frames)) {
        if (!FactsFit(channels, rate, frames, error)) return false;
        sampleRate = rate;
        return true;
    }
    OpenSound sound(bytes, error);
    if (!sound.get()) return false;
    sampleRate = sound.info().samplerate;
    return true;
}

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
            LoadFile((e ? e->assetRoot() : std::string("assets")) + "/" + file, error, e && e->drawn());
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
    pending_.reset();
    samples_ = std::move(out);
    sampleRate_ = kSampleRate;
    return true;
}

bool AudioClip::LoadFile(const std::string& path, std::string& error, bool later) {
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
    if (later ? !Check(bytes, rate, error) : !Decode(bytes, s, rate, error)) {
        error = path + ": " + error;
        return false;
    }
    if (later) {
        auto p = std::make_shared<Pending>();
        p->path = path;
        p->bytes = std::move(bytes);
        pending_ = p;
        SoundDecoder().Add(p);
        return true;
    }
    pending_.reset();
    samples_ = std::move(s);
    sampleRate_ = rate;
    return true;
}

bool AudioClip::Decode(std::string_view b, std::vector<std::int16_t>& samples, int& sampleRate, std::string& error) {
    OpenSound sound(b, error);
    if (!sound.get()) return false;
    SNDFILE* sf = sound.get();
    const SF_INFO& info = sound.info();
    // Floats, so every format reads the same way; past full scale is held at it.
    sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const std::size_t most = MostFrames(info.samplerate);
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> block(1024 * channels);
    std::vector<std::int16_t> out;
    for (;;) {
        const sf_count_t got = sf_readf_float(sf, block.data(), 1024);
        if (got <= 0) break;
        if (out.size() + static_cast<std::size_t>(got) > most) {
            error = TooLong();
            return false;
        }
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0.f;
            for (std::size_t c = 0; c < channels; ++c) {
                const float v = block[static_cast<std::size_t>(i) * channels + c];
                sum += std::isfinite(v) ? v : 0.f;
            }
            const float m = mathf::Clamp(sum / static_cast<float>(channels), -1.f, 1.f);
            out.push_back(static_cast<std::int16_t>(std::lround(m * 32767.f)));
        }
    }
    if (sf_error(sf) != SF_ERR_NO_ERROR && out.empty()) {
        error = std::string("cannot decode (") + sf_strerror(sf) + ")";
        return false;
    }
    samples = std::move(out);
    sampleRate = info.samplerate;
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
    f("spatial", spatial);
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
