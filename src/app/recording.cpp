#include "app/recording.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/json_depth.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace app {
namespace {

constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ull;

std::uint64_t Fnv(std::uint64_t h, std::string_view s) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string Hex(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Shortest text that reads back as the same float.
std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

int BuildIdNote(dl_phdr_info* info, size_t, void* out) {
    // The first object is the program itself.
    auto* id = static_cast<std::string*>(out);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
        const unsigned char* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) n;
            std::memcpy(&n, p, sizeof n);
            const unsigned char* name = p + sizeof n;
            const unsigned char* desc = name + ((n.n_namesz + 3) & ~3u);
            if (n.n_type == NT_GNU_BUILD_ID && n.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                for (unsigned j = 0; j < n.n_descsz; ++j) {
                    char b[3];
                    std::snprintf(b, sizeof b, "%02x", desc[j]);
                    *id += b;
                }
                return 1;
            }
            p = desc + ((n.n_descsz + 3) & ~3u);
        }
    }
    return 1;
}

bool ReadText(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

const char* const kDeviceFiles[] = {"advertising-id", "device-id"};

}  // namespace

std::string BuildIdentity(const std::string& version) {
    std::string id;
    dl_iterate_phdr(BuildIdNote, &id);
    if (id.empty()) {
        // No build id note: the binary's own bytes.
        std::string bytes;
        if (ReadText("/proc/self/exe", bytes)) id = Hex(Fnv(kFnvStart, bytes));
    }
    return version + " " + (id.empty() ? "unknown" : id);
}

std::map<std::string, std::string> ReadDeviceFiles(const std::string& dataDir) {
    std::map<std::string, std::string> out;
    for (const char* name : kDeviceFiles) {
        std::string text;
        if (ReadText(dataDir + "/" + name, text)) out[name] = text;
    }
    return out;
}

// ---- reading

bool LoadRecording(const std::string& path, const std::string& build, Recording& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return error = "cannot read the recording " + path, false;
    auto bad = [&](long long line, const std::string& why) {
        error = path + ":" + std::to_string(line) + ": not a tennis recording (" + why + ")";
        return false;
    };
    std::string line;
    long long n = 0;
    out = Recording{};
    bool header = false;
    long long lastFrame = 0;
    while (std::getline(f, line)) {
        ++n;
        if (line.empty()) continue;
        json j = eng::ReadOutsideJson(line);
        if (j.is_discarded() || !j.is_object()) return bad(n, "a line is not a JSON object");
        try {
            if (!header) {
                if (j.value("recording", "") != "tennis") return bad(n, "no recording header");
                if (!j.contains("format") || !j["format"].is_number_integer()) return bad(n, "no format");
                out.format = j["format"].get<int>();
                if (out.format != kRecordingFormat)
                    return error = path + ": a recording in format " + std::to_string(out.format) +
                                   "; this build plays format " + std::to_string(kRecordingFormat),
                           false;
                out.build = j.at("build").get<std::string>();
                if (out.build != build)
                    return error = path + ": recorded by build " + out.build + "; this is build " + build +
                                   " (a recording plays only on the build that made it)",
                           false;
                out.seed = j.at("seed").get<std::uint64_t>();
                out.dt = j.at("dt").get<float>();
                if (!(out.dt > 0.f && out.dt <= 1.f)) return bad(n, "frame time out of range");
                out.screenW = j.at("screen").at(0).get<int>();
                out.screenH = j.at("screen").at(1).get<int>();
                out.scene = j.at("scene").get<std::string>();
                out.now = j.at("now").get<double>();
                out.region = j.at("region").get<std::string>();
                out.advertisingId = j.at("advertisingId").get<bool>();
                const json& s = j.at("settings");
                if (!s.is_null() && !s.is_object()) return bad(n, "settings are not an object");
                out.settingsJson = s.dump();
                for (const auto& [k, v] : j.at("prefs").items()) {
                    eng::PreferenceStore::Entry e;
                    e.key = k;
                    if (v.is_number_integer()) {
                        e.isInt = true;
                        e.i = v.get<long long>();
                    } else {
                        e.s = v.get<std::string>();
                    }
                    out.prefs.push_back(std::move(e));
                }
                for (const auto& [k, v] : j.at("files").items()) {
                    if (std::find(std::begin(kDeviceFiles), std::end(kDeviceFiles), k) == std::end(kDeviceFiles))
                        return bad(n, "an unknown device file \"" + k + "\"");
                    out.files[k] = v.get<std::string>();
                }
                header = true;
                continue;
            }
            if (out.ended) return bad(n, "a line after the end");
            if (j.contains("end")) {
                out.ended = true;
                out.endFrame = j["end"].get<long long>();
                out.endHash = std::stoull(j.at("h").get<std::string>(), nullptr, 16);
                out.endEvents = j.at("n").get<long long>();
                if (out.endFrame < lastFrame) return bad(n, "the end comes before the last frame");
                continue;
            }
            RecordedFrame fr;
            fr.frame = j.at("f").get<long long>();
            if (fr.frame <= lastFrame) return bad(n, "frames out of order");
            lastFrame = fr.frame;
            if (j.contains("dt")) {
                fr.dt = j["dt"].get<float>();
                if (!(*fr.dt >= 0.f && *fr.dt <= 10.f)) return bad(n, "frame time out of range");
            }
            if (j.contains("screen")) fr.screen = std::make_pair(j["screen"].at(0).get<int>(), j["screen"].at(1).get<int>());
            if (j.contains("h")) {
                const std::string h = j["h"].get<std::string>();
                if (h.size() != 16 || h.find_first_not_of("0123456789abcdef") != std::string::npos)
                    return bad(n, "a damaged hash");
                fr.hash = std::stoull(h, nullptr, 16);
                fr.events = j.at("n").get<long long>();
            }
            if (j.contains("in")) {
                for (const json& e : j["in"]) {
                    const std::string k = e.at(0).get<std::string>();
                    RecordedInput in;
                    if (k == "down" || k == "move" || k == "up") {
                        in.kind = k == "down" ? RecordedInput::Down : k == "up" ? RecordedInput::Up : RecordedInput::Move;
                        in.x = e.at(1).get<float>();
                        in.y = e.at(2).get<float>();
                        if (!std::isfinite(in.x) || !std::isfinite(in.y)) return bad(n, "a position out of range");
                    } else if (k == "touches") {
                        in.kind = RecordedInput::Touches;
                        in.n = e.at(1).get<int>();
                    } else if (k == "focus" || k == "network") {
                        in.kind = k == "focus" ? RecordedInput::Focus : RecordedInput::Network;
                        in.on = e.at(1).get<bool>();
                    } else if (k == "key") {
                        in.kind = RecordedInput::Key;
                        in.n = e.at(1).get<int>();
                        in.on = e.at(2).get<bool>();
                    } else if (k == "control") {
                        in.kind = RecordedInput::Control;
                        in.n = e.at(1).get<int>();
                        in.on = e.at(2).get<bool>();
                        in.x = e.at(3).get<float>();
                        if (in.n < eng::ControlEvent::Swing || in.n > eng::ControlEvent::Pause || !std::isfinite(in.x))
                            return bad(n, "a control out of range");
                    } else {
                        return bad(n, "an unknown input \"" + k + "\"");
                    }
                    fr.input.push_back(in);
                }
            }
            out.frames.push_back(std::move(fr));
        } catch (const std::exception&) {
            return bad(n, "a missing or mistyped field");
        }
    }
    if (!header) return bad(n, "empty");
    return true;
}

// ---- writing

Recorder::Recorder(eng::Engine& engine, eng::FrameLoop& loop) : engine_(engine), loop_(loop), hash_(kFnvStart) {}

Recorder::~Recorder() { Close(); }

bool Recorder::Open(const std::string& path, const Recording& h, std::string& error) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return error = "cannot write the recording to " + path, false;
    json j = json::object();
    j["recording"] = "tennis";
    j["format"] = kRecordingFormat;
    j["build"] = h.build;
    j["seed"] = h.seed;
    j["screen"] = {engine_.screenWidth(), engine_.screenHeight()};
    j["scene"] = h.scene;
    j["now"] = h.now;
    j["region"] = h.region;
    j["advertisingId"] = h.advertisingId;
    j["settings"] = eng::ReadOutsideJson(h.settingsJson);
    if (j["settings"].is_discarded()) j["settings"] = nullptr;
    json prefs = json::object();
    for (const auto& e : h.prefs) prefs[e.key] = e.isInt ? json(e.i) : json(e.s);
    j["prefs"] = prefs;
    j["files"] = h.files;
    std::string text = j.dump(-1, ' ', false, json::error_handler_t::replace);
    // The frame time as written reads back as the same float.
    text.insert(text.size() - 1, ",\"dt\":" + Num(h.dt));
    headerDt_ = h.dt;
    lastW_ = engine_.screenWidth();
    lastH_ = engine_.screenHeight();
    std::fprintf(file_, "%s\n", text.c_str());
    std::fflush(file_);
    engine_.events().SetWatcher([this](std::string_view line) {
        hash_ = Fnv(hash_, line);
        ++events_;
        // The type is the third field of every line.
        auto at = line.find("\"type\":\"");
        if (at != std::string_view::npos) {
            auto from = at + 8, to = line.find('"', from);
            if (to != std::string_view::npos) ++types_[std::string(line.substr(from, to - from))];
        }
    });
    loop_.SetTap(this);
    return true;
}

void Recorder::Close() {
    if (!file_) return;
    loop_.SetTap(nullptr);
    engine_.events().SetWatcher(nullptr);
    std::fprintf(file_, "{\"end\":%lld,\"h\":\"%s\",\"n\":%lld}\n", frame_, Hex(hash_).c_str(), events_);
    std::fclose(file_);
    file_ = nullptr;
}

int Recorder::count(const std::string& type) const {
    auto it = types_.find(type);
    return it == types_.end() ? 0 : it->second;
}

void Recorder::Pointer(const eng::PointerEvent& e) {
    Add({e.kind == eng::PointerEvent::Down ? RecordedInput::Down
         : e.kind == eng::PointerEvent::Up ? RecordedInput::Up
                                           : RecordedInput::Move,
         e.x, e.y});
}
void Recorder::TouchCount(int n) { Add({RecordedInput::Touches, 0.f, 0.f, n}); }
void Recorder::Focus(bool on) { Add({RecordedInput::Focus, 0.f, 0.f, 0, on}); }
void Recorder::Network(bool on) { Add({RecordedInput::Network, 0.f, 0.f, 0, on}); }
void Recorder::Key(int code, bool down) { Add({RecordedInput::Key, 0.f, 0.f, code, down}); }
void Recorder::Control(const eng::ControlEvent& e) {
    Add({RecordedInput::Control, e.value, 0.f, static_cast<int>(e.kind), e.pressed});
}

void Recorder::FrameInput(float dt) { frameDt_ = dt; }

void Recorder::AfterFrame() {
    ++frame_;
    std::string line;
    if (frameDt_ != headerDt_) line += ",\"dt\":" + Num(frameDt_);
    if (!pending_.empty()) {
        line += ",\"in\":[";
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            const RecordedInput& in = pending_[i];
            if (i) line += ",";
            switch (in.kind) {
                case RecordedInput::Down:
                case RecordedInput::Move:
                case RecordedInput::Up:
                    line += std::string("[\"") +
                            (in.kind == RecordedInput::Down ? "down" : in.kind == RecordedInput::Up ? "up" : "move") +
                            "\"," + Num(in.x) + "," + Num(in.y) + "]";
                    break;
                case RecordedInput::Touches: line += "[\"touches\"," + std::to_string(in.n) + "]"; break;
                case RecordedInput::Focus: line += std::string("[\"focus\",") + (in.on ? "true" : "false") + "]"; break;
                case RecordedInput::Network:
                    line += std::string("[\"network\",") + (in.on ? "true" : "false") + "]";
                    break;
                case RecordedInput::Key:
                    line += "[\"key\"," + std::to_string(in.n) + "," + (in.on ? "true" : "false") + "]";
                    break;
                case RecordedInput::Control:
                    line += "[\"control\"," + std::to_string(in.n) + "," + (in.on ? "true" : "false") + "," + Num(in.x) +
                            "]";
                    break;
            }
        }
        line += "]";
        pending_.clear();
    }
    // The screen as the frame saw it (the window's size can change under it).
    if (engine_.screenWidth() != lastW_ || engine_.screenHeight() != lastH_) {
        lastW_ = engine_.screenWidth();
        lastH_ = engine_.screenHeight();
        line += ",\"screen\":[" + std::to_string(lastW_) + "," + std::to_string(lastH_) + "]";
    }
    if (events_ != writtenEvents_) {
        writtenEvents_ = events_;
        line += ",\"h\":\"" + Hex(hash_) + "\",\"n\":" + std::to_string(events_);
    }
    if (line.empty()) return;
    std::fprintf(file_, "{\"f\":%lld%s}\n", frame_, line.c_str());
    if (frame_ % 60 == 0) std::fflush(file_);
}

// ---- playing

ReplayDriver::ReplayDriver(eng::Engine& engine, Recording recording, std::unique_ptr<eng::Driver> window)
    : Driver(engine),
      engine_(engine),
      rec_(std::move(recording)),
      window_(std::move(window)),
      hash_(kFnvStart),
      expectHash_(kFnvStart) {
    if (window_) window_->loop().input().SetMuted(true);
    engine_.SetScreenSize(rec_.screenW, rec_.screenH);
    engine_.events().SetWatcher([this](std::string_view line) {
        hash_ = Fnv(hash_, line);
        ++events_;
    });
    loop().SetTap(this);
}

ReplayDriver::~ReplayDriver() {
    loop().SetTap(nullptr);
    engine_.events().SetWatcher(nullptr);
}

bool ReplayDriver::NextFrame(float& dt) {
    if (frame_ >= rec_.lastFrame() || drift_ >= 0) return false;
    if (window_) {
        float ignored = 0.f;
        if (!window_->NextFrame(ignored)) {
            interrupted_ = true;
            return false;
        }
    }
    ++frame_;
    const RecordedFrame* fr = next_ < rec_.frames.size() && rec_.frames[next_].frame == frame_ ? &rec_.frames[next_] : nullptr;
    dt = fr && fr->dt ? *fr->dt : rec_.dt;
    if (window_) {
        // At the recorded pace: this frame starts when the recorded run's did.
        if (frame_ == 1) start_ = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(paced_)));
        paced_ += dt;
    }
    return true;
}

void ReplayDriver::Poll(eng::DriverInput& in) {
    if (window_) window_->Poll(window_->loop().input());  // the window's own input, muted
    if (next_ >= rec_.frames.size() || rec_.frames[next_].frame != frame_) return;
    const RecordedFrame& fr = rec_.frames[next_];
    for (const RecordedInput& e : fr.input) {
        switch (e.kind) {
            case RecordedInput::Down: in.Pointer({eng::PointerEvent::Down, e.x, e.y}); break;
            case RecordedInput::Move: in.Pointer({eng::PointerEvent::Move, e.x, e.y}); break;
            case RecordedInput::Up: in.Pointer({eng::PointerEvent::Up, e.x, e.y}); break;
            case RecordedInput::Touches: in.SetTouchCount(e.n); break;
            case RecordedInput::Focus: in.Focus(e.on); break;
            case RecordedInput::Network: in.Network(e.on); break;
            case RecordedInput::Key: in.Key(e.n, e.on); break;
            case RecordedInput::Control:
                in.Control({static_cast<eng::ControlEvent::Kind>(e.n), e.on, e.x});
                break;
        }
    }
}

void ReplayDriver::AfterFrame() {
    if (next_ < rec_.frames.size() && rec_.frames[next_].frame == frame_) {
        const RecordedFrame& fr = rec_.frames[next_];
        if (fr.screen) engine_.SetScreenSize(fr.screen->first, fr.screen->second);
        if (fr.hash) {
            expectHash_ = *fr.hash;
            expectEvents_ = fr.events;
        }
        ++next_;
    }
    if (drift_ < 0 && (hash_ != expectHash_ || events_ != expectEvents_)) drift_ = frame_;
}

void ReplayDriver::Render() {
    if (window_) window_->Render();
}

void ReplayDriver::Present() {
    if (window_) window_->Present();
}

int ReplayDriver::Finish(int code) {
    if (window_) code = window_->Finish(code);
    if (drift_ < 0 && !interrupted_ && rec_.ended && frame_ == rec_.endFrame &&
        (hash_ != rec_.endHash || events_ != rec_.endEvents))
        drift_ = frame_;
    if (drift_ >= 0) {
        std::fprintf(stderr,
                     "tennis: the replay drifted from its recording at frame %lld: the game's events differ there "
                     "(the game or its data changed since it was recorded)\n",
                     drift_);
        return 1;
    }
    if (code == 0 && !interrupted_ && frame_ < rec_.lastFrame()) {
        std::fprintf(stderr, "tennis: the replay stopped at frame %lld of %lld\n", frame_, rec_.lastFrame());
        return 1;
    }
    return code;
}

void PruneRecordings(const std::string& dir, std::size_t keep) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file(ec) && e.path().extension() == ".replay") files.push_back(e.path());
    if (files.size() <= keep) return;
    // Names start with the UTC time they were made: the oldest sort first.
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i + keep < files.size(); ++i) fs::remove(files[i], ec);
}

}  // namespace app
