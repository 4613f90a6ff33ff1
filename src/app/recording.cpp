/*
 * Writes a run of the game to a text file, one JSON object a line, and plays such a file back
 * while checking that the game's events come out the same. Recorder gathers the input, answers and
 * events of a frame and AfterFrame turns them into at most one line; Close adds the end line.
 * LoadRecording reads the lines back into a Recording, which ReplayDriver feeds to the engine
 * frame by frame. Both sides keep a running hash and count of the event lines, and the first frame
 * where these differ stops the replay.
 */
#include "app/recording.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/base/json_depth.h"
#include "platform/core/current.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace app {
namespace {

constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ull;

// Takes the hash so far, so a stream can be hashed piece by piece: "ab" then "c" gives the same
// value as "abc". Line boundaries therefore leave no trace in it, and the event count is kept
// beside it.
std::uint64_t Fnv(std::uint64_t h, std::string_view s) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string Hex(std::uint64_t v) {
    // Sixteen digits and the terminator. The zero padding matters: ReadHash accepts only 16
    // digits, and AnswersText cuts the last two off at position 14. 255 gives "00000000000000ff".
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Shortest text that reads back as the same float.
std::string Num(float v) {
    char buf[32];
    // Nine significant digits are enough to tell any two floats apart; 0.1f is written as
    // 0.100000001.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// Appends the build id in hex to the string behind `out`, and leaves it alone when there is no
// such note. Both ways out return 1, because a nonzero result stops dl_iterate_phdr before it goes
// on to the shared libraries.
int BuildIdNote(dl_phdr_info* info, size_t, void* out) {
    // The first object is the program itself.
    auto* id = static_cast<std::string*>(out);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
        const unsigned char* end = p + ph.p_memsz;
        // A note is a header, a name and a description, the last two each padded to a multiple of
        // 4: a size of 5 takes up 8 bytes, a size of 4 stays 4.
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) n;
            std::memcpy(&n, p, sizeof n);
            const unsigned char* name = p + sizeof n;
            const unsigned char* desc = name + ((n.n_namesz + 3) & ~3u);
            // The name's size of 4 counts its terminating zero, which the comparison covers too.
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

// Reads the whole file as raw bytes. An empty file is a success with empty text; a file that does
// not open leaves `out` as it was.
bool ReadText(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

// Used both to gather the files and to check a recording's header, which may name no others. A
// name added here is recorded and accepted at once.
const char* const kDeviceFiles[] = {"advertising-id", "device-id"};

}  // namespace

std::string BuildIdentity(const std::string& version) { return version + " " + BuildId(); }

// Tries the id in the program's own notes first, then a 16-digit hash of the executable's bytes,
// and gives "unknown" when neither can be had, so the result is never empty.
std::string BuildId() {
    std::string id;
    dl_iterate_phdr(BuildIdNote, &id);
    if (id.empty()) {
        // No build id note: the binary's own bytes.
        std::string bytes;
        if (ReadText("/proc/self/exe", bytes)) id = Hex(Fnv(kFnvStart, bytes));
    }
    return id.empty() ? "unknown" : id;
}

// One of the four keys with a non-empty string is enough. Text that does not parse, a top level
// that is not an object, and a key holding null or a number all count as naming no server.
bool NamesServers(const std::string& settingsJson) {
    json s;
    std::string problem;
    if (!eng::ParseOutsideJson(settingsJson, s, problem) || !s.is_object()) return false;
    for (const char* key : {"partnerApiHost", "remoteConfigUrl", "analyticsUrl", "caBundle"})
        if (s.contains(key) && s[key].is_string() && !s[key].get<std::string>().empty()) return true;
    return false;
}

// A file that cannot be read is left out of the map, while an empty one is kept with empty text,
// so the two cases stay apart in the recording.
std::map<std::string, std::string> ReadDeviceFiles(const std::string& dataDir) {
    std::map<std::string, std::string> out;
    for (const char* name : kDeviceFiles) {
        std::string text;
        if (ReadText(dataDir + "/" + name, text)) out[name] = text;
    }
    return out;
}

// ---- reading

namespace {

// One line of at most `cap` bytes; false at the end, `tooLong` when a line runs past the cap.
bool ReadLine(std::istream& in, std::string& line, std::size_t cap, bool& tooLong) {
    line.clear();
    tooLong = false;
    for (int c; (c = in.get()) != EOF;) {
        // The newline is tested before the length, so a line of exactly `cap` bytes still passes.
        // With a cap of 3, "abc" and its newline are fine and "abcd" is too long at the d; what
        // follows stays unread, so the caller has to stop there.
        if (c == '\n') return true;
        if (line.size() >= cap) {
            tooLong = true;
            return true;
        }
        line += static_cast<char>(c);
    }
    // A last line without a newline still counts; only an end with nothing before it reports
    // false.
    return !line.empty();
}

// A field's problem while reading a line: said as the line's one reason.
struct Damaged {
    std::string why;
};

// The throw ends the reading of the whole line. LoadRecording catches it and puts the path and
// line number in front of the reason.
void Require(bool ok, const char* why) {
    if (!ok) throw Damaged{why};
}

// A whole number that fits T. The library's own conversion takes true for 1,
// truncates a fraction, wraps a number past T's range, and is undefined for a
// fraction past it (a frame number of 1e22), so every count, id and size is read here.
template <class T>
T Whole(const json& v) {
    // Unsigned values are taken first because the library also calls them integers, and one above
    // the signed 64-bit range would wrap there. 18446744073709551615 fits a 64-bit seed and is
    // refused for an int.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        Require(std::in_range<T>(u), "a number out of range");
        return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        Require(std::in_range<T>(i), "a number out of range");
        return static_cast<T>(i);
    }
    // A number past 64 bits is read as a fraction too: name it for what it is.
    Require(!v.is_number_float() || std::fabs(v.get<double>()) < 0x1p63, "a number out of range");
    // Anything written as a fraction is refused, even 3.0: the text decides, not the value. 1e22
    // has already been reported as out of range above.
    Require(!v.is_number_float(), "a fraction where a whole number goes");
    throw Damaged{"a missing or mistyped field"};
}

// A finite number (a position, a time, a clock).
double Number(const json& v) {
    Require(v.is_number(), "a missing or mistyped field");
    const double d = v.get<double>();
    Require(std::isfinite(d), "a number out of range");
    return d;
}

float Real(const json& v) {
    const double d = Number(v);
    // Checked while still a double, since converting a value past float's range is undefined: 1e39
    // is refused here.
    Require(std::fabs(d) <= std::numeric_limits<float>::max(), "a number out of range");
    return static_cast<float>(d);
}

// The position of a name is the number of its HttpResult, as ReadAnswer casts one to the other.
// The order has to follow that enum.
const char* const kResultNames[] = {"InProgress", "Success", "ConnectionError", "ProtocolError", "DataProcessingError"};

// The header's run: what it starts from. Format and build are checked by the caller.
void ReadHeaderFields(const json& j, Recording& out) {
    // at() throws on a missing key and get() on a wrong type; LoadRecording reports both as a
    // missing or mistyped field.
    out.seed = Whole<std::uint64_t>(j.at("seed"));
    out.dt = Real(j.at("dt"));
    // A frame time of zero is refused here as the run's default, although a single frame may have
    // one (see ReadFrame).
    Require(out.dt > 0.f && out.dt <= 1.f, "frame time out of range");
    out.screenW = Whole<int>(j.at("screen").at(0));
    out.screenH = Whole<int>(j.at("screen").at(1));
    out.scene = j.at("scene").get<std::string>();
    out.now = Number(j.at("now"));
    Require(std::isfinite(out.now), "a clock out of range");
    out.region = j.at("region").get<std::string>();
    out.advertisingId = j.at("advertisingId").get<bool>();
    const json& s = j.at("settings");
    // Null is allowed because Recorder::Open writes it when the settings text does not parse.
    Require(s.is_null() || s.is_object(), "settings are not an object");
    out.settingsJson = s.dump();
    for (const auto& [k, v] : j.at("prefs").items()) {
        eng::PreferenceStore::Entry e;
        e.key = k;
        // The JSON type carries the preference's type: 5 comes back as an integer and "5" as a
        // string. A fraction or a boolean is neither and fails in get().
        if (v.is_number_integer()) {
            e.isInt = true;
            e.i = Whole<long long>(v);
        } else {
            e.s = v.get<std::string>();
        }
        out.prefs.push_back(std::move(e));
    }
    for (const auto& [k, v] : j.at("files").items()) {
        if (std::find(std::begin(kDeviceFiles), std::end(kDeviceFiles), k) == std::end(kDeviceFiles))
            throw Damaged{"an unknown device file \"" + k + "\""};
        out.files[k] = v.get<std::string>();
    }
}

// An input is an array of its name and then its values, in the order InputText writes them. The
// same few fields serve every kind: `n` holds a touch count, a key code, a control or a match, and
// `x` also holds a control's value.
RecordedInput ReadInput(const json& e) {
    const std::string k = e.at(0).get<std::string>();
    RecordedInput in;
    if (k == "down" || k == "move" || k == "up") {
        in.kind = k == "down" ? RecordedInput::Down : k == "up" ? RecordedInput::Up : RecordedInput::Move;
        in.x = Real(e.at(1));
        in.y = Real(e.at(2));
        Require(std::isfinite(in.x) && std::isfinite(in.y), "a position out of range");
    } else if (k == "touches") {
        in.kind = RecordedInput::Touches;
        in.n = Whole<int>(e.at(1));
    } else if (k == "focus" || k == "network") {
        in.kind = k == "focus" ? RecordedInput::Focus : RecordedInput::Network;
        in.on = e.at(1).get<bool>();
    } else if (k == "key") {
        in.kind = RecordedInput::Key;
        in.n = Whole<int>(e.at(1));
        in.on = e.at(2).get<bool>();
    } else if (k == "control") {
        in.kind = RecordedInput::Control;
        in.n = Whole<int>(e.at(1));
        in.on = e.at(2).get<bool>();
        in.x = Real(e.at(3));
        // Poll casts `n` straight to a ControlEvent kind, so a number outside Swing to Pause has
        // to stop here.
        Require(in.n >= eng::ControlEvent::Swing && in.n <= eng::ControlEvent::Pause && std::isfinite(in.x),
                "a control out of range");
    } else if (k == "advert") {
        in.kind = RecordedInput::CloseAdvert;
    } else if (k == "revive") {
        in.kind = RecordedInput::Revive;
        in.n = Whole<int>(e.at(1));
        in.player = Whole<int>(e.at(2));
        in.opponent = Whole<int>(e.at(3));
    } else {
        throw Damaged{"an unknown input \"" + k + "\""};
    }
    return in;
}

RecordedAnswer ReadAnswer(const json& e) {
    RecordedAnswer a;
    a.n = Whole<std::uint64_t>(e.at(0));
    const std::string result = e.at(1).get<std::string>();
    // The search starts at the second name: an answer that is still in progress is not an answer,
    // so "InProgress" is unknown here.
    const auto* name = std::find(std::begin(kResultNames) + 1, std::end(kResultNames), result);
    Require(name != std::end(kResultNames), "an unknown request result");
    a.answer.result = static_cast<eng::HttpResult>(name - std::begin(kResultNames));
    a.answer.status = Whole<long>(e.at(2));
    const json& body = e.at(3);
    if (body.is_object()) {
        // Bytes that are not text, as hex.
        const std::string hex = body.at("hex").get<std::string>();
        // An even count of lower-case digits is what lets the loop take them two by two without
        // stoi failing: "ff0a" becomes the bytes 255 and 10.
        Require(hex.size() % 2 == 0 && hex.find_first_not_of("0123456789abcdef") == std::string::npos,
                "a damaged answer body");
        for (std::size_t i = 0; i < hex.size(); i += 2)
            a.answer.body += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    } else {
        a.answer.body = body.get<std::string>();
    }
    a.answer.error = e.at(4).get<std::string>();
    return a;
}

std::uint64_t ReadHash(const json& j) {
    const std::string h = j.get<std::string>();
    // Exactly the form Hex writes. Sixteen hex digits fill 64 bits, so the conversion below can
    // neither fail nor overflow.
    Require(h.size() == 16 && h.find_first_not_of("0123456789abcdef") == std::string::npos, "a damaged hash");
    return std::stoull(h, nullptr, 16);
}

void ReadEnd(const json& j, long long lastFrame, Recording& out) {
    out.ended = true;
    out.endFrame = Whole<long long>(j["end"]);
    out.endHash = ReadHash(j.at("h"));
    out.endEvents = Whole<long long>(j.at("n"));
    // The end may lie well past the last frame line, because frames in which nothing happened have
    // no line: a last line for frame 100 and an end at 250 are fine.
    Require(out.endFrame >= lastFrame, "the end comes before the last frame");
    Require(out.endFrame <= kMaxRecordingFrames, "more frames than a recording holds");
}

RecordedFrame ReadFrame(const json& j, long long lastFrame) {
    RecordedFrame fr;
    fr.frame = Whole<long long>(j.at("f"));
    // Numbers must rise strictly, as ReplayDriver walks the frames with one index that never goes
    // back. The caller starts with 0, so the first frame is at least 1.
    Require(fr.frame > lastFrame, "frames out of order");
    Require(fr.frame <= kMaxRecordingFrames, "more frames than a recording holds");
    // Operator[] on a constant object needs the key to be there, so each optional field is asked
    // for with contains() first.
    if (j.contains("dt")) {
        fr.dt = Real(j["dt"]);
        Require(*fr.dt >= 0.f && *fr.dt <= 10.f, "frame time out of range");
    }
    if (j.contains("screen")) fr.screen = std::make_pair(Whole<int>(j["screen"].at(0)), Whole<int>(j["screen"].at(1)));
    // Hash and count go together. A frame without them had no new events, and the last values
    // still hold.
    if (j.contains("h")) {
        fr.hash = ReadHash(j["h"]);
        fr.events = Whole<long long>(j.at("n"));
    }
    if (j.contains("in")) {
        Require(j["in"].is_array() && j["in"].size() <= kMaxFrameItems, "too many inputs in a frame");
        for (const json& e : j["in"]) fr.input.push_back(ReadInput(e));
    }
    if (j.contains("net")) {
        Require(j["net"].is_array() && j["net"].size() <= kMaxFrameItems, "too many answers in a frame");
        for (const json& e : j["net"]) fr.answers.push_back(ReadAnswer(e));
    }
    return fr;
}

// The header line: false with the one-line refusal of another format or build.
bool ReadHeader(const json& j, const std::string& path, const std::string& build, Recording& out, std::string& error) {
    // There are two ways to fail: a line that is no header throws, and a recording of another
    // format or build returns false with its own message.
    Require(j.value("recording", "") == "tennis", "no recording header");
    Require(j.contains("format") && j["format"].is_number_integer(), "no format");
    out.format = Whole<int>(j["format"]);
    // Format, then build, then the rest: the fields of another format may differ, so they are not
    // read until both match.
    if (out.format != kRecordingFormat)
        return error = path + ": a recording in format " + std::to_string(out.format) + "; this build plays format " +
                       std::to_string(kRecordingFormat),
               false;
    out.build = j.at("build").get<std::string>();
    if (out.build != build)
        return error = path + ": recorded by build " + out.build + "; this is build " + build +
                       " (a recording plays only on the build that made it)",
               false;
    ReadHeaderFields(j, out);
    return true;
}

}  // namespace

// On failure `out` may hold the part that was read, so use it only after true. A file without an
// end line still loads, with `ended` left false and no final hash to compare.
bool LoadRecording(const std::string& path, const std::string& build, Recording& out, std::string& error) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > kMaxRecordingBytes)
        return error = path + ": not a tennis recording (larger than a recording can be)", false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return error = "cannot read the recording " + path, false;
    auto bad = [&](long long line, const std::string& why) {
        error = path + ":" + std::to_string(line) + ": not a tennis recording (" + why + ")";
        return false;
    };
    out = Recording{};
    std::string line, problem;
    bool header = false, tooLong = false;
    long long n = 0, lastFrame = 0;
    while (ReadLine(f, line, kMaxRecordingLine, tooLong)) {
        ++n;
        if (tooLong) return bad(n, "a line longer than a recording's");
        // Blank lines are skipped but counted, so the number in a message matches the file.
        if (line.empty()) continue;
        json j;
        if (!eng::ParseOutsideJson(line, j, problem)) return bad(n, "a line is not a JSON object: " + problem);
        if (!j.is_object()) return bad(n, "a line is not a JSON object");
        try {
            if (!header) {
                // ReadHeader has already written the whole message; going through bad() would
                // replace it.
                if (!ReadHeader(j, path, build, out, error)) return false;
                header = true;
            } else if (out.ended) {
                return bad(n, "a line after the end");
            } else if (j.contains("end")) {
                ReadEnd(j, lastFrame, out);
            } else {
                out.frames.push_back(ReadFrame(j, lastFrame));
                lastFrame = out.frames.back().frame;
            }
        } catch (const Damaged& d) {
            // Damaged does not derive from std::exception, so it needs its own handler to keep its
            // reason. The other one takes what the JSON library throws.
            return bad(n, d.why);
        } catch (const std::exception&) {
            return bad(n, "a missing or mistyped field");
        }
    }
    if (!header) return bad(n, "empty");
    return true;
}

// ---- writing

namespace {
Recorder* running = nullptr;  // the recording that keeps the simulated player's revives
}  // namespace

// Called while recording it does two things: the event goes into the hash, and the revive is kept
// as an input of the current frame so that a replay can emit it at the same point.
void EmitRevive(int match, int player, int opponent) {
    eng::Events::Emit("revive", {{"match", match}, {"player", player}, {"opponent", opponent}});
    if (running) running->Add({RecordedInput::Revive, 0.f, 0.f, match, false, player, opponent});
}

Recorder::Recorder(eng::Engine& engine, eng::FrameLoop& loop) : engine_(engine), loop_(loop), hash_(kFnvStart) {}

Recorder::~Recorder() { Close(); }

// Takes the start of the run from `h`, except the screen size, which is read from the engine. If
// the file cannot be opened nothing is hooked up, and Close then has nothing to do.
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
    json settings;
    std::string problem;
    j["settings"] = eng::ParseOutsideJson(h.settingsJson, settings, problem) ? settings : json(nullptr);
    json prefs = json::object();
    // Integers are written as numbers and the rest as strings, which is how ReadHeaderFields tells
    // them apart.
    for (const auto& e : h.prefs) prefs[e.key] = e.isInt ? json(e.i) : json(e.s);
    j["prefs"] = prefs;
    j["files"] = h.files;
    // Bytes that are not UTF-8 are replaced rather than making dump() throw.
    std::string text = j.dump(-1, ' ', false, json::error_handler_t::replace);
    // The frame time as written reads back as the same float.
    text.insert(text.size() - 1, ",\"dt\":" + Num(h.dt));
    headerDt_ = h.dt;
    lastW_ = engine_.screenWidth();
    lastH_ = engine_.screenHeight();
    std::fprintf(file_, "%s\n", text.c_str());
    // Pushes the header out at once, so a run that breaks off early still leaves it in the file.
    std::fflush(file_);
    engine_.events().SetWatcher([this](std::string_view line) {
        hash_ = Fnv(hash_, line);
        ++events_;
        // The type is the third field of every line.
        auto at = line.find("\"type\":\"");
        if (at != std::string_view::npos) {
            // Eight is the length of the text searched for, so `from` is the first letter of the
            // type and `to` its closing quote.
            auto from = at + 8, to = line.find('"', from);
            if (to != std::string_view::npos) ++types_[std::string(line.substr(from, to - from))];
        }
    });
    // The hooks go in after the header is written, so no frame line can come before it.
    loop_.SetTap(this);
    engine_.extension<eng::HttpClient>().SetTape(this);
    running = this;
    return true;
}

// Does nothing when the file is not open, so it can be called early and again by the destructor.
// The hooks hold this object and are taken out before the end line is written.
void Recorder::Close() {
    if (!file_) return;
    // A recorder opened later may have taken the pointer over; that one keeps it.
    if (running == this) running = nullptr;
    engine_.extension<eng::HttpClient>().SetTape(nullptr);
    loop_.SetTap(nullptr);
    engine_.events().SetWatcher(nullptr);
    std::fprintf(file_, "{\"end\":%lld,\"h\":\"%s\",\"n\":%lld}\n", frame_, Hex(hash_).c_str(), events_);
    std::fclose(file_);
    file_ = nullptr;
}

// Looks the type up without adding it: one that was never seen counts 0.
int Recorder::count(const std::string& type) const {
    auto it = types_.find(type);
    return it == types_.end() ? 0 : it->second;
}

void Recorder::Pointer(const eng::PointerEvent& e) {
    // Whatever is neither Down nor Up is kept as a move.
    Add({e.kind == eng::PointerEvent::Down ? RecordedInput::Down
         : e.kind == eng::PointerEvent::Up ? RecordedInput::Up
                                           : RecordedInput::Move,
         e.x, e.y});
}
// The values follow the order of RecordedInput's fields: kind, x, y, n, on, player, opponent. The
// zeros only fill the places before the one that is used.
void Recorder::TouchCount(int n) { Add({RecordedInput::Touches, 0.f, 0.f, n}); }
void Recorder::Focus(bool on) { Add({RecordedInput::Focus, 0.f, 0.f, 0, on}); }
void Recorder::Network(bool on) { Add({RecordedInput::Network, 0.f, 0.f, 0, on}); }
void Recorder::Key(int code, bool down) { Add({RecordedInput::Key, 0.f, 0.f, code, down}); }
void Recorder::Control(const eng::ControlEvent& e) {
    Add({RecordedInput::Control, e.value, 0.f, static_cast<int>(e.kind), e.pressed});
}

void Recorder::CloseAdvert() { Add({RecordedInput::CloseAdvert}); }
void Recorder::Finished(std::uint64_t n, const eng::HttpResponse& answer) { answers_.push_back({n, answer}); }

// Kept until AfterFrame, which writes it only when it differs from the header's.
void Recorder::FrameInput(float dt) { frameDt_ = dt; }

// Inputs keep the order they came in, and Poll replays them in that order. The text starts with a
// comma because it follows the frame number: a press at 10, 20.5 in frame 7 gives
// {"f":7,"in":[["down",10,20.5]]}.
std::string Recorder::InputText() const {
    std::string line = ",\"in\":[";
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const RecordedInput& in = pending_[i];
        const char* on = in.on ? "true" : "false";
        if (i) line += ",";
        switch (in.kind) {
            case RecordedInput::Down:
            case RecordedInput::Move:
            case RecordedInput::Up:
                line += std::string("[\"") +
                        (in.kind == RecordedInput::Down ? "down"
                         : in.kind == RecordedInput::Up ? "up"
                                                        : "move") +
                        "\"," + Num(in.x) + "," + Num(in.y) + "]";
                break;
            case RecordedInput::Touches: line += "[\"touches\"," + std::to_string(in.n) + "]"; break;
            case RecordedInput::Focus: line += std::string("[\"focus\",") + on + "]"; break;
            case RecordedInput::Network: line += std::string("[\"network\",") + on + "]"; break;
            case RecordedInput::Key: line += "[\"key\"," + std::to_string(in.n) + "," + on + "]"; break;
            case RecordedInput::Control:
                line += "[\"control\"," + std::to_string(in.n) + "," + on + "," + Num(in.x) + "]";
                break;
            case RecordedInput::CloseAdvert: line += "[\"advert\"]"; break;
            case RecordedInput::Revive:
                line += "[\"revive\"," + std::to_string(in.n) + "," + std::to_string(in.player) + "," +
                        std::to_string(in.opponent) + "]";
                break;
        }
    }
    return line + "]";
}

std::string Recorder::AnswersText() const {
    json net = json::array();
    for (const RecordedAnswer& a : answers_) {
        json body = a.answer.body;
        // A trial run: dump() throws when the string is not valid UTF-8, which is how a binary
        // body is found.
        try {
            (void)body.dump();
        } catch (const json::exception&) {
            // Not text: kept as hex, so the replay gets the same bytes.
            std::string hex;
            // Hex gives 16 digits and the last two are the byte: 10 becomes "0a". The object
            // around the text is what tells ReadAnswer that it is hex.
            for (unsigned char c : a.answer.body) hex += Hex(c).substr(14);
            body = json{{"hex", hex}};
        }
        net.push_back({a.n, eng::HttpResultName(a.answer.result), a.answer.status, body, a.answer.error});
    }
    // Bodies are valid text by now, so the replacing only matters for an error message with odd
    // bytes.
    return ",\"net\":" + net.dump(-1, ' ', false, json::error_handler_t::replace);
}

void Recorder::AfterFrame() {
    // Counted before anything is written, so the first frame is 1, as in ReplayDriver. Frames that
    // write no line are counted too.
    ++frame_;
    std::string line;
    // An exact comparison on purpose: even the smallest difference in frame time has to reach the
    // replay.
    if (frameDt_ != headerDt_) line += ",\"dt\":" + Num(frameDt_);
    if (!pending_.empty()) line += InputText();
    pending_.clear();
    // The screen as the frame saw it (the window's size can change under it).
    if (engine_.screenWidth() != lastW_ || engine_.screenHeight() != lastH_) {
        lastW_ = engine_.screenWidth();
        lastH_ = engine_.screenHeight();
        line += ",\"screen\":[" + std::to_string(lastW_) + "," + std::to_string(lastH_) + "]";
    }
    if (!answers_.empty()) line += AnswersText();
    answers_.clear();
    // Hash and count are totals since the start of the run, not values for this frame, and are
    // written only when events were added.
    if (events_ != writtenEvents_) {
        writtenEvents_ = events_;
        line += ",\"h\":\"" + Hex(hash_) + "\",\"n\":" + std::to_string(events_);
    }
    // A quiet frame leaves a gap in the numbers, which the replay fills with the header's frame
    // time and no input.
    if (line.empty()) return;
    std::fprintf(file_, "{\"f\":%lld%s}\n", frame_, line.c_str());
    // Flushes only on a frame that is a multiple of 60 and has a line, to spare a write to the
    // system on every line.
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
    // The player's own input must not mix with the recorded one, or the events would differ.
    if (window_) window_->loop().input().SetMuted(true);
    engine_.SetScreenSize(rec_.screenW, rec_.screenH);
    // Must hash and count exactly as the watcher in Recorder::Open does, or every replay would
    // drift.
    engine_.events().SetWatcher([this](std::string_view line) {
        hash_ = Fnv(hash_, line);
        ++events_;
    });
    loop().SetTap(this);
    // Every answer comes from the recording: the replay opens no connection, so
    // hosts, addresses and CA bundles in its settings are never reached.
    engine_.extension<eng::HttpClient>().SetTape(this);
}

// The client, the loop and the event stream all hold this object, so it has to be taken out of
// each before it goes.
ReplayDriver::~ReplayDriver() {
    engine_.extension<eng::HttpClient>().SetTape(nullptr);
    loop().SetTap(nullptr);
    engine_.events().SetWatcher(nullptr);
}

bool ReplayDriver::NextFrame(float& dt) {
    // A drift ends the run at once, since what follows would only be its consequences.
    if (frame_ >= rec_.lastFrame() || drift_ >= 0) return false;
    if (window_) {
        float ignored = 0.f;
        // The window's own frame time is thrown away, as the recorded one counts. When the window
        // ends the run, it is marked as interrupted so that Finish does not report an early stop
        // as an error.
        if (!window_->NextFrame(ignored)) {
            interrupted_ = true;
            return false;
        }
    }
    ++frame_;
    // `next_` is the first frame line not yet used, and it moves on only in AfterFrame, so Poll
    // sees the same line. With lines for frames 1 and 5, frames 2 to 4 find none.
    const RecordedFrame* fr = next_ < rec_.frames.size() && rec_.frames[next_].frame == frame_ ? &rec_.frames[next_] : nullptr;
    // Tests whether a time is there, not its value, because a recorded 0 is valid.
    dt = fr && fr->dt ? *fr->dt : rec_.dt;
    if (window_) {
        // At the recorded pace: this frame starts when the recorded run's did.
        if (frame_ == 1) start_ = std::chrono::steady_clock::now();
        // Waits for a point counted from the start rather than for a length, so late wake-ups do
        // not add up. With frames of 0.5 s they start at 0, 0.5 and 1 s.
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
                // The cast holds because ReadInput has checked the range.
                in.Control({static_cast<eng::ControlEvent::Kind>(e.n), e.on, e.x});
                break;
            case RecordedInput::CloseAdvert: in.CloseAdvert(); break;
            case RecordedInput::Revive:
                // Emitted directly, not through EmitRevive, which would also add it to a recording
                // that is running. It passes the watcher like any other event and so counts in the
                // hash.
                eng::Events::Emit("revive", {{"match", e.n}, {"player", e.player}, {"opponent", e.opponent}});
                break;
        }
    }
}

// Answers are handed over in the frame that recorded them and under the same number, so the game
// meets them at the same moment as before.
void ReplayDriver::Due(std::vector<std::pair<std::uint64_t, eng::HttpResponse>>& due) {
    if (const RecordedFrame* fr = Current())
        for (const RecordedAnswer& a : fr->answers) due.emplace_back(a.n, a.answer);
}

void ReplayDriver::AfterFrame() {
    if (next_ < rec_.frames.size() && rec_.frames[next_].frame == frame_) {
        const RecordedFrame& fr = rec_.frames[next_];
        // Set after the frame, at the same point where Recorder compared the size.
        if (fr.screen) engine_.SetScreenSize(fr.screen->first, fr.screen->second);
        if (fr.hash) {
            // The expected values stay until a later line changes them. An event in a frame that
            // was quiet in the recording is therefore caught in that very frame.
            expectHash_ = *fr.hash;
            expectEvents_ = fr.events;
        }
        ++next_;
    }
    // Only the first difference is kept, as that is the frame to look at.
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
    // Catches events that came after the last frame's check, because the end line holds the totals
    // at Close. It applies only when the replay got to that very frame and the recording has an
    // end.
    if (drift_ < 0 && !interrupted_ && rec_.ended && frame_ == rec_.endFrame &&
        (hash_ != rec_.endHash || events_ != rec_.endEvents))
        drift_ = frame_;
    // A drift gives 1 whatever code the window returned.
    if (drift_ >= 0) {
        std::fprintf(stderr,
                     "tennis: the replay drifted from its recording at frame %lld: the game's events differ there "
                     "(the game or its data changed since it was recorded)\n",
                     drift_);
        return 1;
    }
    // Stopping short is an error only if nothing else has failed and the window was not what ended
    // the run.
    if (code == 0 && !interrupted_ && frame_ < rec_.lastFrame()) {
        std::fprintf(stderr, "tennis: the replay stopped at frame %lld of %lld\n", frame_, rec_.lastFrame());
        return 1;
    }
    return code;
}

void PruneRecordings(const std::string& dir, std::size_t keep) {
    std::error_code ec;
    std::vector<fs::path> files;
    // With an error code the iterator does not throw: a folder that does not exist simply yields
    // no files.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file(ec) && e.path().extension() == ".replay") files.push_back(e.path());
    if (files.size() <= keep) return;
    // Names start with the UTC time they were made: the oldest sort first.
    std::sort(files.begin(), files.end());
    // Adding `keep` to the index avoids subtracting unsigned sizes. With 5 files and 2 to keep,
    // the indexes 0, 1 and 2 are removed. A file that cannot be removed is passed over.
    for (std::size_t i = 0; i + keep < files.size(); ++i) fs::remove(files[i], ec);
}

}  // namespace app
