// tennis: picks a front end and runs the build's scenes.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/options.h"
#include "app/recording.h"
#include "app/simulate.h"
#include "app/register_game.h"
#include "platform/backend/desktop/desktop.h"
#include "platform/backend/headless/headless.h"
#include "platform/device/clock.h"
#include "platform/device/device.h"
#include "platform/device/http.h"
#include "platform/device/url.h"
#include "platform/core/engine.h"
#include "platform/device/instance_lock.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "shell/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kGoOn = -1;  // a step's answer when the run goes on

// Beside the binary (or above it, in a build tree), then under the prefix the
// binary was installed to (bin/../share/tennis), then where it was meant to be installed.
std::string FindAssets() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    std::vector<fs::path> candidates;
    if (!ec) {
        for (fs::path d = exe.parent_path(); !d.empty() && d != d.root_path(); d = d.parent_path())
            candidates.push_back(d / "assets");
        candidates.push_back(exe.parent_path().parent_path() / TENNIS_DATA_SUBDIR);
    }
    candidates.push_back(TENNIS_INSTALLED_DATA);
    candidates.push_back("assets");
    for (const fs::path& c : candidates)
        if (fs::is_regular_file(c / "scenes" / "build.json", ec)) return c.string();
    return "assets";
}

// A write to the event stream failed during the run: said once, and the run fails.
bool StreamFailed(eng::Engine& engine) {
    if (!engine.events().broken()) return false;
    if (!engine.failed()) engine.Fail(engine.events().writeError());
    return true;
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "tennis: %s\n", message.c_str());
    return 2;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) std::fwrite(text.data(), 1, text.size(), f), std::fclose(f);
}

std::string ReadFile(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// Where the window keeps this run's recording: replays/ in the data folder, named by the time.
std::string DefaultRecordingPath(const app::Options& opt) {
    const std::string dir = app::DataDir(opt) + "/replays";
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char name[64];
    std::strftime(name, sizeof name, "%Y-%m-%dT%H-%M-%SZ", &tm);
    return dir + "/" + name + "-" + std::to_string(getpid()) + ".replay";
}

struct ScratchFolder {
    std::string dir;
    ~ScratchFolder() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

// A replay takes the run from its recording, and plays in a scratch data folder
// on a copy of the saved state it started from.
int PrepareReplay(app::Options& opt, app::Recording& replay, std::string& replayDir) {
    std::string error;
    if (!app::LoadRecording(opt.replayFile, app::BuildIdentity(TENNIS_VERSION), replay, error)) return Usage(error);
    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path(ec) / "tennis-replay-XXXXXX").string();
    if (const char* d = mkdtemp(tmpl.data())) replayDir = d;
    if (replayDir.empty()) return Usage("cannot make a scratch folder for the replay");
    for (const auto& [name, text] : replay.files) WriteFile(replayDir + "/" + name, text);
    if (replay.settingsJson != "null") {
        opt.settingsFile = replayDir + "/settings.json";
        WriteFile(opt.settingsFile, replay.settingsJson);
        // A shared recording must not point the game at anyone's server: the
        // replay opens no connection, whatever hosts its settings name.
        if (!opt.quiet && app::NamesServers(replay.settingsJson))
            std::fprintf(stderr,
                         "tennis: replay: the recording's service hosts, addresses and CA bundle are "
                         "ignored; its online services answer from the recording\n");
    }
    opt.seed = replay.seed;
    opt.scene = replay.scene;
    opt.region = replay.region;
    opt.noAdvId = !replay.advertisingId;
    opt.dataDir = replayDir;
    opt.noRecord = true;
    if (!opt.headless && opt.windowWidth == 0 && opt.windowHeight == 0 && replay.screenW >= 64 &&
        replay.screenH >= 64) {
        opt.windowWidth = replay.screenW;
        opt.windowHeight = replay.screenH;
    }
    return kGoOn;
}

// The engine's seed, data and event stream, and the files the command line names.
int ConfigureEngine(eng::Engine& engine, const app::Options& opt, const app::Recording* replay,
                    eng::InputScript& script) {
    if (replay) {
        engine.prefs().OpenInMemory();
        for (const auto& e : replay->prefs) e.isInt ? engine.prefs().SetInt(e.key, static_cast<int>(e.i))
                                                    : engine.prefs().SetString(e.key, e.s);
    }
    engine.random().Seed(opt.seed);
    engine.SetAssetRoot(opt.assetsDir.empty() ? FindAssets() : opt.assetsDir);
    if (!opt.assetsDir.empty() && !fs::is_directory(opt.assetsDir)) return Usage("no such folder: " + opt.assetsDir);
    if (!opt.eventsFile.empty() && !engine.events().Open(opt.eventsFile))
        return Usage("cannot write the event stream to " + opt.eventsFile);
    if (!opt.settingsFile.empty()) {
        if (!fs::is_regular_file(opt.settingsFile)) return Usage("cannot read the settings file " + opt.settingsFile);
        shell::Settings::SetOverrideFile(opt.settingsFile);
    }
    if (!opt.screenshot.empty()) {
        fs::path dir = fs::path(opt.screenshot).parent_path();
        if (dir.empty()) dir = ".";
        if (!fs::is_directory(dir) || access(dir.c_str(), W_OK) != 0)
            return Usage("cannot write the screenshot to " + opt.screenshot);
    }
    if (!opt.fontFile.empty() && !fs::is_regular_file(opt.fontFile))
        return Usage("cannot read the font file " + opt.fontFile);
    std::string error;
    if (!opt.inputFile.empty() && !script.Load(opt.inputFile, error)) return Usage(error);
    return kGoOn;
}

// One game per data folder: a second one would undo the first one's saves.
int LockDataFolder(eng::DataFolderLock& lock, const std::string& dataDir) {
    std::string error;
    switch (lock.Acquire(dataDir, error)) {
        case eng::DataFolderLock::Result::Locked: break;
        case eng::DataFolderLock::Result::Held:
            std::fprintf(stderr, "tennis: the game is already running with the data folder %s\n", dataDir.c_str());
            return 1;
        case eng::DataFolderLock::Result::Unavailable: eng::Log::Warning(error); break;
    }
    return kGoOn;
}

// The saved state, the device, its clock and services, and the game's kinds and
// scenes; `first` becomes the scene the run starts in.
int SetUpDevice(eng::Engine& engine, const app::Options& opt, const app::Recording* replay, const std::string& dataDir,
                std::string& first) {
    if (!replay) engine.prefs().Open(dataDir + "/prefs.db");
    eng::Device& device = engine.extension<eng::Device>();
    device.SetDataDir(dataDir);
    device.SetAdvertisingIdAvailable(!opt.noAdvId);
    device.SetRegion(opt.region);
    // The clock runs on the frames' unscaled times everywhere. In the window those
    // are the measured gaps between frames, so it keeps real time, reads one time
    // for the whole frame, and the replay of a window run's recorded frame times
    // reads the very same dates (a steady clock read mid-frame could not be replayed).
    engine.extension<eng::WallClock>().FollowRealTime(false);
    if (opt.now) engine.extension<eng::WallClock>().Set(static_cast<double>(*opt.now));
    if (replay) engine.extension<eng::WallClock>().Set(replay->now);
    // The window's browser is the real one; headless it stays scripted.
    engine.extension<eng::UrlOpener>().SetLaunchBrowser(!opt.headless);
    // Curl sets itself up here rather than inside the first frame that sends, and in
    // the window TLS too; headless no frame is paced, so the trust store waits for
    // the first connection (an autoplayed run makes none).
    auto& http = engine.extension<eng::HttpClient>();
    if (!opt.headless) http.PrepareTls();
    app::RegisterAll(engine.registry());
    if (!engine.LoadBuildList()) return 1;
    first = opt.scene.empty() ? (engine.buildList().empty() ? "" : engine.buildList().front()) : opt.scene;
    if (engine.SceneIndexOf(first) < 0) return Usage("no scene \"" + first + "\" in the build list");
    return kGoOn;
}

std::unique_ptr<eng::Driver> OpenHeadless(eng::Engine& engine, const app::Options& opt, eng::InputScript& script) {
    auto headless = std::make_unique<eng::HeadlessDriver>(engine, opt.fps);
    headless->SetScript(std::move(script));
    // Autoplay plays to the end of the match (or of --points); --frames and --seconds still cap it.
    long long limit = opt.frames     ? *opt.frames
                      : opt.seconds  ? static_cast<long long>(*opt.seconds * opt.fps + 0.5)
                      : opt.autoplay ? -1
                                     : static_cast<long long>(10.0 * opt.fps + 0.5);
    headless->SetFrameLimit(limit);
    return headless;
}

std::unique_ptr<eng::Driver> OpenWindow(eng::Engine& engine, const app::Options& opt, const eng::InputScript& script,
                                        bool replaying, std::string& error) {
    eng::DesktopSettings window;
    window.width = opt.windowWidth;
    window.height = opt.windowHeight;
    window.fullscreen = opt.fullscreen;
    window.frames = opt.frames;
    window.seconds = opt.seconds;
    window.screenshot = opt.screenshot;
    window.fontFile = opt.fontFile;
    window.frameCap = opt.frameCap;
    window.stats = opt.stats;
    window.emptyWindow = opt.emptyWindow;
    window.smoothing = opt.smoothing;
    window.clearEachFrame = opt.clearEachFrame;
    if (!opt.inputFile.empty()) window.script = script;
    window.fps = opt.fps;
    if (replaying) window.frameCap = false;  // the replay keeps the recorded pace
    return eng::OpenDesktopDriver(engine, window, error);
}

// One front end, chosen here; both run through the same frame loop. Null when the window cannot open.
std::unique_ptr<eng::Driver> OpenDriver(eng::Engine& engine, const app::Options& opt,
                                        std::optional<app::Recording>& replay, eng::InputScript& script) {
    // Headless nothing shows the frames: what only poses the picture is left out.
    engine.SetDrawn(!opt.headless);
    if (replay && opt.headless) return std::make_unique<app::ReplayDriver>(engine, std::move(*replay), nullptr);
    if (opt.headless) return OpenHeadless(engine, opt, script);
    std::string error;
    std::unique_ptr<eng::Driver> driver = OpenWindow(engine, opt, script, replay.has_value(), error);
    if (!driver) {
        std::fprintf(stderr, "tennis: %s\n", error.c_str());
        return nullptr;
    }
    if (replay) driver = std::make_unique<app::ReplayDriver>(engine, std::move(*replay), std::move(driver));
    return driver;
}

// What a recording of this run starts from.
app::Recording RecordingHeader(eng::Engine& engine, const app::Options& opt, const std::string& first) {
    app::Recording header;
    header.build = app::BuildIdentity(TENNIS_VERSION);
    header.seed = opt.seed;
    header.dt = opt.headless ? 1.f / std::max(1.f, opt.fps) : 1.f / 60.f;
    header.scene = first;
    header.now = engine.extension<eng::WallClock>().NowUnix();
    header.region = engine.extension<eng::Device>().Region();
    header.advertisingId = !opt.noAdvId;
    if (!opt.settingsFile.empty()) header.settingsJson = ReadFile(opt.settingsFile);
    header.prefs = engine.prefs().Entries();
    // The ids the run keeps are made now if the folder has none yet, so the
    // recording holds them and its replay sees the same ones.
    eng::Device& device = engine.extension<eng::Device>();
    device.UniqueDeviceId();
    device.AdvertisingId();
    header.files = app::ReadDeviceFiles(app::DataDir(opt));
    return header;
}

// The recording starts before the first scene loads, so it sees every event.
// A file asked for that cannot be written stops the run; the window's own keeps playing without.
int StartRecording(std::optional<app::Recorder>& recorder, eng::Engine& engine, eng::Driver& driver,
                   const app::Options& opt, const std::string& first, const std::string& path, bool byDefault) {
    if (path.empty()) return kGoOn;
    const app::Recording header = RecordingHeader(engine, opt, first);
    recorder.emplace(engine, driver.loop());
    std::string error;
    if (!recorder->Open(path, header, error)) {
        if (!byDefault) return Usage(error);
        eng::Log::Warning(error);  // the window still plays without its recording
        recorder.reset();
    }
    return kGoOn;
}

// The window keeps the runs in which a match was played, the last ten of them.
void FinishRecording(app::Recorder& recorder, const std::string& path, bool byDefault) {
    recorder.Close();
    if (!byDefault) return;
    std::error_code ec;
    if (recorder.count("serve") == 0) fs::remove(path, ec);
    app::PruneRecordings(fs::path(path).parent_path().string(), 10);
}

int Run(app::Options& opt) {
    std::optional<app::Recording> replay;
    ScratchFolder scratch;
    if (!opt.replayFile.empty()) {
        replay.emplace();
        if (int code = PrepareReplay(opt, *replay, scratch.dir); code != kGoOn) return code;
    }
    eng::Engine engine;
    eng::InputScript script;
    if (int code = ConfigureEngine(engine, opt, replay ? &*replay : nullptr, script); code != kGoOn) return code;
    const std::string dataDir = app::DataDir(opt);
    eng::DataFolderLock folderLock;
    if (int code = LockDataFolder(folderLock, dataDir); code != kGoOn) return code;
    std::string first;
    if (int code = SetUpDevice(engine, opt, replay ? &*replay : nullptr, dataDir, first); code != kGoOn) return code;
    std::unique_ptr<eng::Driver> driver = OpenDriver(engine, opt, replay, script);
    if (!driver) return 1;

    std::optional<app::Recorder> recorder;
    const bool keepByDefault = !opt.headless && !opt.noRecord && !opt.emptyWindow && opt.recordFile.empty() && !replay;
    const std::string recordPath = !opt.recordFile.empty() ? opt.recordFile
                                   : keepByDefault        ? DefaultRecordingPath(opt)
                                                          : "";
    if (int code = StartRecording(recorder, engine, *driver, opt, first, recordPath, keepByDefault); code != kGoOn)
        return code;
    if (!engine.LoadSceneNow(first)) return 1;

    std::optional<app::Autoplay> autoplay;
    if (opt.autoplay) {
        autoplay.emplace(engine, app::AutoplayOptions{opt.skill, opt.points, true, opt.revive, opt.seed});
        driver->loop().AddSource(&*autoplay);
    }
    int code = driver->loop().Run();
    if (recorder) FinishRecording(*recorder, recordPath, keepByDefault);
    if (code == 0 && autoplay) code = autoplay->exitCode();
    // A stream that could not be written fails the run, whatever else went right.
    if (StreamFailed(engine)) return 1;
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    app::Options opt;
    std::string error;
    if (!app::ParseOptions(args, opt, error)) return Usage(error);
    if (opt.help) {
        std::fputs(app::HelpText().c_str(), stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("tennis %s%s, build %s\n", TENNIS_VERSION, eng::HasDesktopDriver() ? "" : " (headless only)",
                    app::BuildId().c_str());
        return 0;
    }
    eng::Log::SetEcho(!opt.quiet);
    if (!opt.merge.empty()) return app::MergeShards(opt);
    if (opt.simulate > 0) return app::RunSimulation(opt, TENNIS_VERSION);
    return Run(opt);
}
