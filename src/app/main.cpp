// tennis: picks a front end and runs the build's scenes.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/options.h"
#include "app/register.h"
#include "platform/backend/desktop/desktop.h"
#include "platform/backend/headless/headless.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "shell/settings.h"

namespace fs = std::filesystem;

namespace {

std::string FindAssets() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    std::vector<fs::path> candidates;
    if (!ec)
        for (fs::path d = exe.parent_path(); !d.empty() && d != d.root_path(); d = d.parent_path())
            candidates.push_back(d / "assets");
    candidates.push_back("assets");
    for (const fs::path& c : candidates)
        if (fs::is_regular_file(c / "scenes" / "build.json", ec)) return c.string();
    return "assets";
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "tennis: %s\n", message.c_str());
    return 2;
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
    eng::Log::SetEcho(!opt.quiet);

    eng::Engine engine;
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
    eng::InputScript script;
    if (!opt.inputFile.empty() && !script.Load(opt.inputFile, error)) return Usage(error);

    engine.prefs().Open(app::DataDir(opt) + "/prefs.db");
    app::RegisterAll(engine.registry());
    if (!engine.LoadBuildList()) return 1;
    std::string first = opt.scene.empty() ? (engine.buildList().empty() ? "" : engine.buildList().front()) : opt.scene;
    if (engine.SceneIndexOf(first) < 0) return Usage("no scene \"" + first + "\" in the build list");

    if (!opt.headless) {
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
        if (!opt.inputFile.empty()) window.script = script;
        window.fps = opt.fps;
        eng::DesktopDriver desktop(engine, window);
        if (!desktop.Open(error)) {
            std::fprintf(stderr, "tennis: %s\n", error.c_str());
            return 1;
        }
        if (!engine.LoadSceneNow(first)) return 1;
        return desktop.Run();
    }
    if (!engine.LoadSceneNow(first)) return 1;

    eng::HeadlessDriver driver(engine, opt.fps);
    driver.SetScript(std::move(script));
    if (opt.autoplay) {
        // Plays to the end of the match (or of --points); --frames and --seconds still cap it.
        app::Autoplay autoplay(engine, {opt.skill, opt.points, true});
        driver.SetInputHook([&autoplay] { autoplay.BeforeFrame(); });
        long long cap = opt.frames ? *opt.frames
                                   : (opt.seconds ? static_cast<long long>(*opt.seconds * opt.fps + 0.5) : -1);
        for (long long n = 0; !driver.stopped() && !autoplay.done() && (cap < 0 || n < cap); ++n) driver.Step();
        if (engine.failed()) return 1;
        return autoplay.exitCode();
    }
    if (opt.frames)
        driver.RunFrames(*opt.frames);
    else
        driver.RunSeconds(opt.seconds.value_or(10.0));
    return engine.failed() ? 1 : 0;
}
