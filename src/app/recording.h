// Recordings: a run kept as what it needs to be played again (the build, the
// seed, the frame rate, the settings and the saved state it started from, and
// every input the engine received, by frame) and played back through the same
// frame loop. A recording also keeps a running hash of the event stream, so a
// replay that goes another way (a changed game) is caught at the frame it happens.
//
// The file is JSON lines:
//   {"recording":"tennis","format":2,"build":"0.1.0 4f1c..","seed":1,"dt":0.0166666675,
//    "screen":[1280,720],"scene":"Boot","now":1766502000.5,"region":"US","advertisingId":true,
//    "settings":{..},"prefs":{"Diamonds":3,..},"files":{"device-id":".."}}
//   {"f":12,"dt":0.0171,"in":[["down",640,300],["move",650,310],["touches",1],["focus",false],
//    ["network",true],["key",27,true],["advert"],["revive",1,3,2]],"screen":[1280,720],
//    "net":[[1,"Success",200,"{..}",""]],"h":"9c1f..","n":14}
//   {"end":3675,"h":"..","n":61}
// A frame counts from 1; "dt" is left out where it is the header's, "in" and
// "screen" where nothing arrived, "net" (the requests that finished in the frame:
// number, result, status, body, error) where none did, "h" (the hash after the
// frame) and "n" (events so far) where the frame wrote no event. Frames with
// nothing to say have no line. "advert" is an input script closing the advert on
// screen; "revive" the simulated player's revive (match, player's and opponent's
// points), which only it writes. The ids the run keeps in its data folder are
// made before the header, so a run from a fresh folder keeps them too.
//
// A replay answers every request from the recording and opens no connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/prefs.h"
#include "platform/core/engine.h"
#include "platform/device/http.h"
#include "platform/driver.h"

namespace app {

constexpr int kRecordingFormat = 2;

// The version and the binary's own build id: a recording plays only on the build that made it.
std::string BuildIdentity(const std::string& version);
// The binary's own build id (its GNU build-id note, else a hash of its bytes), or "unknown".
std::string BuildId();

struct RecordedInput {
    enum Kind { Down, Move, Up, Touches, Focus, Network, Key, Control, CloseAdvert, Revive } kind = Move;
    float x = 0.f, y = 0.f;  // Control: x is the aim
    int n = 0;               // Touches: the count; Key: the code; Control: its kind; Revive: the match
    bool on = false;         // Focus, Network, Key (down), Control (pressed)
    int player = 0, opponent = 0;  // Revive: the points after it
};

// A finished request's answer, by the order the run sent it.
struct RecordedAnswer {
    std::uint64_t n = 0;
    eng::HttpResponse answer;
};

struct RecordedFrame {
    long long frame = 0;
    std::optional<float> dt;
    std::vector<RecordedInput> input;
    std::optional<std::pair<int, int>> screen;
    std::vector<RecordedAnswer> answers;
    std::optional<std::uint64_t> hash;
    long long events = 0;
};

struct Recording {
    int format = kRecordingFormat;
    std::string build;
    std::uint64_t seed = 1;
    float dt = 1.f / 60.f;
    int screenW = 0, screenH = 0;
    std::string scene;
    double now = 0.0;
    std::string region;
    bool advertisingId = true;
    std::string settingsJson = "null";  // the settings laid over the build's, a JSON object, or null
    std::vector<eng::PreferenceStore::Entry> prefs;
    std::map<std::string, std::string> files;  // the device's own files in the data folder
    std::vector<RecordedFrame> frames;
    bool ended = false;
    long long endFrame = 0;
    std::uint64_t endHash = 0;
    long long endEvents = 0;

    long long lastFrame() const { return ended ? endFrame : (frames.empty() ? 0 : frames.back().frame); }
};

// False with a one-line message on an unreadable file, a damaged line, another
// format or another build (`build` is this one's identity). A hostile file (deep
// nesting, huge lines, absurd counts) is refused as damaged, in time and memory
// bounded by the limits below.
constexpr std::size_t kMaxRecordingLine = 32u << 20;  // a frame's answers within their size cap, escaped
constexpr std::size_t kMaxRecordingBytes = 1u << 30;
constexpr long long kMaxRecordingFrames = 100000000;  // about 19 days at 60 frames a second
constexpr std::size_t kMaxFrameItems = 10000;         // inputs or answers in one frame
bool LoadRecording(const std::string& path, const std::string& build, Recording& out, std::string& error);

// Whether recorded settings name a server or a CA bundle (which a replay never uses).
bool NamesServers(const std::string& settingsJson);

// The device files a recording keeps from the data folder.
std::map<std::string, std::string> ReadDeviceFiles(const std::string& dataDir);

// The simulated player's revive: written to the event stream, and kept by the
// recording that is running, so that its replay writes it too.
void EmitRevive(int match, int player, int opponent);

// Writes a run as it goes: install it on the frame loop before the first scene loads.
class Recorder : public eng::InputTap, public eng::HttpTape {
public:
    Recorder(eng::Engine& engine, eng::FrameLoop& loop);
    ~Recorder() override;
    // Writes the header; false with a one-line message when the file cannot be written.
    bool Open(const std::string& path, const Recording& header, std::string& error);
    // Writes the end line and closes the file.
    void Close();
    // How many events of this type the run wrote (e.g. "serve": did a match start).
    int count(const std::string& type) const;

    void Pointer(const eng::PointerEvent& e) override;
    void TouchCount(int n) override;
    void Focus(bool on) override;
    void Network(bool on) override;
    void Key(int code, bool down) override;
    void Control(const eng::ControlEvent& e) override;
    void CloseAdvert() override;
    void FrameInput(float dt) override;
    void AfterFrame() override;
    void Finished(std::uint64_t n, const eng::HttpResponse& answer) override;
    void Add(RecordedInput in) { pending_.push_back(in); }

private:
    std::string InputText() const;
    std::string AnswersText() const;

    eng::Engine& engine_;
    eng::FrameLoop& loop_;
    std::FILE* file_ = nullptr;
    float headerDt_ = 0.f;
    std::vector<RecordedInput> pending_;
    std::vector<RecordedAnswer> answers_;  // this frame's
    float frameDt_ = 0.f;
    long long frame_ = 0;
    int lastW_ = 0, lastH_ = 0;
    std::uint64_t hash_;
    long long events_ = 0, writtenEvents_ = 0;
    std::map<std::string, int> types_;
};

// Plays a recording: its frame times and input, through the window when given
// one (at the recorded pace, the window's own input ignored) or headless.
class ReplayDriver : public eng::Driver, private eng::InputTap, private eng::HttpTape {
public:
    ReplayDriver(eng::Engine& engine, Recording recording, std::unique_ptr<eng::Driver> window);
    ~ReplayDriver() override;

    bool NextFrame(float& dt) override;
    void Poll(eng::DriverInput& in) override;
    void Render() override;
    void Present() override;
    // Adds the verdict: 1 with a one-line message when the replay drifted.
    int Finish(int code) override;

    // The first frame at which the replay's event stream left the recording's, or -1.
    long long driftFrame() const { return drift_; }

private:
    void AfterFrame() override;
    bool Replaying() const override { return true; }
    void Due(std::vector<std::pair<std::uint64_t, eng::HttpResponse>>& due) override;
    const RecordedFrame* Current() const {
        return next_ < rec_.frames.size() && rec_.frames[next_].frame == frame_ ? &rec_.frames[next_] : nullptr;
    }

    eng::Engine& engine_;
    Recording rec_;
    std::unique_ptr<eng::Driver> window_;
    std::size_t next_ = 0;  // the next recorded frame line
    long long frame_ = 0;
    std::uint64_t hash_;
    long long events_ = 0;
    std::uint64_t expectHash_;
    long long expectEvents_ = 0;
    long long drift_ = -1;
    bool interrupted_ = false;
    double paced_ = 0.0;  // recorded seconds so far
    std::chrono::steady_clock::time_point start_;
};

// Keeps the newest `keep` recordings in a folder, removing the older ones.
void PruneRecordings(const std::string& dir, std::size_t keep);

}  // namespace app
