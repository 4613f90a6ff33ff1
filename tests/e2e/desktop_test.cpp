// The window front end, run as the built binary under a virtual X server: what
// the screenshot shows and how real pointer and key input reach the game.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/desktop/png_io.h"
#include "platform/kinds/render.h"
#include "platform/kinds/ui.h"
#include "support/camera_view.h"
#include "support/lessons.h"
#include "support/match_context.h"
#include "support/picture.h"
#include "support/run_binary.h"

using testing_support::ChildEnv;
using testing_support::CountIn;
using testing_support::LitAs;
using testing_support::MatchContext;
using testing_support::OnPath;
using testing_support::Shell;
using testing_support::Slurp;
using ShellRun = testing_support::RunResult;
using testing_support::TempDir;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// The model's view of the shipped match scene in a window of the test's size.
struct MatchModel {
    MatchContext match;
    explicit MatchModel(int frames) {
        match.engine().SetScreenSize(kWidth, kHeight);
        match.Step(frames);
    }
    eng::SceneObject& Object(const std::string& path) {
        eng::SceneObject* o = match.engine().Find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    // Image coordinates (top-left origin) of a world point seen by the main camera.
    bool Project(eng::Vector3 world, float& x, float& y) {
        return testing_support::InPicture(kWidth, kHeight, world, x, y);
    }
    // A UI rectangle in image coordinates: x0, y0 top-left, x1, y1 bottom-right.
    std::array<int, 4> ImageRect(const std::string& path) {
        eng::Rect r = Object(path).GetComponent<eng::UIRect>()->ScreenRect();
        return {static_cast<int>(r.x), static_cast<int>(kHeight - r.yMax()), static_cast<int>(r.xMax()),
                static_cast<int>(kHeight - r.y)};
    }
};

class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("xvfb-run") || !OnPath("Xvfb") || !OnPath("xauth")) GTEST_SKIP() << "Xvfb is not installed";
    }
    TempDir dir;
};

}  // namespace

TEST_F(DesktopWindow, ScreenshotShowsTheCourtTheScoreAndAPlayerOnEachSide) {
    const int frames = 45;
    const std::string png = (dir.path() / "match.png").string();
    ShellRun r = Shell("cd " + dir.path().string() + " && " + testing_support::Xvfb(kWidth, kHeight) + ChildEnv() + TENNIS_BINARY + " --scene Match --window 1280x720 --frames " +
                  std::to_string(frames) + " --screenshot " + png + " --seed 1 --data-dir " +
                  (dir.path() / "data").string());
    ASSERT_EQ(r.code, 0) << r.out;
    // Silent without a sound device, said once, with no library noise around it.
    auto occurrences = [&](const std::string& what) {
        int n = 0;
        for (auto at = r.out.find(what); at != std::string::npos; at = r.out.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(occurrences("warning: no sound device: the game runs silent\n"), 1) << r.out;
    EXPECT_EQ(occurrences("AL lib"), 0) << r.out;
    eng::desktop::RgbaImage img;
    std::string error;
    ASSERT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;
    ASSERT_EQ(img.width, kWidth);
    ASSERT_EQ(img.height, kHeight);

    // The court of one colour scheme fills a large part of the picture, far
    // more than any other scheme's court colour.
    const eng::Color courts[] = {{0x2F / 255.f, 0x6F / 255.f, 0xB5 / 255.f},
                                 {0xC8 / 255.f, 0x55 / 255.f, 0x3D / 255.f},
                                 {0x3F / 255.f, 0xA3 / 255.f, 0x4D / 255.f}};
    int counts[3];
    for (int i = 0; i < 3; ++i)
        counts[i] = CountIn(img, 0, 0, kWidth, kHeight, [&](const std::uint8_t* p) { return LitAs(p, courts[i], 0.08f); });
    int best = static_cast<int>(std::max_element(counts, counts + 3) - counts);
    EXPECT_GT(counts[best], kWidth * kHeight * 15 / 100) << counts[0] << " " << counts[1] << " " << counts[2];
    for (int i = 0; i < 3; ++i) {
        if (i == best) continue;
        EXPECT_LT(counts[i] * 5, counts[best]) << "scheme " << i;
    }

    MatchModel model(frames);
    // Until the first stroke the tournament's name stands where the score will be,
    // drawn as text: white glyph pixels in its rectangle, with the background
    // still showing between them.
    for (const char* label : {"Canvas/Start panel/Match label"}) {
        SCOPED_TRACE(label);
        auto [x0, y0, x1, y1] = model.ImageRect(label);
        const int area = (x1 - x0) * (y1 - y0);
        ASSERT_GT(area, 1000);
        int ink = CountIn(img, x0, y0, x1, y1, [](const std::uint8_t* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; });
        EXPECT_GT(ink, 200);
        EXPECT_LT(ink, area / 3);
    }

    // Each character's body colour stands where the camera sees the body, the
    // player below the net's line on screen and the opponent above it.
    float netX, netY;
    ASSERT_TRUE(model.Project({0.f, 0.f, 0.f}, netX, netY));
    for (const char* who : {"Player", "Opponent"}) {
        SCOPED_TRACE(who);
        eng::SceneObject& body = model.Object(std::string(who) + "/Body");
        eng::Color color = body.GetComponent<eng::Renderer>()->sharedMaterial()->color;
        float x, y;
        ASSERT_TRUE(model.Project(body.transform().position(), x, y));
        int n = CountIn(img, static_cast<int>(x) - 50, static_cast<int>(y) - 70, static_cast<int>(x) + 50,
                        static_cast<int>(y) + 70, [&](const std::uint8_t* p) { return LitAs(p, color, 0.15f); });
        EXPECT_GT(n, 300);
        if (std::string(who) == "Player")
            EXPECT_GT(y, netY);
        else
            EXPECT_LT(y, netY);
    }
}

TEST_F(DesktopWindow, MouseClickOnPauseButtonAndKeyPPauseAndResumeAndResizeKeepsItAnchored) {
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    MatchModel model(1);
    auto [x0, y0, x1, y1] = model.ImageRect("Canvas/Pause button");
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const std::string events = (dir.path() / "events.jsonl").string();
    const std::string png = (dir.path() / "resized.png").string();
    // Waits for a line in the event stream, at most ten seconds.
    auto waitFor = [&](const std::string& pattern) {
        return "for i in $(seq 100); do grep -q '" + pattern + "' " + events + " 2>/dev/null && break; sleep 0.1; done\n";
    };
    std::string script = "#!/bin/sh\n" + ChildEnv() + TENNIS_BINARY + " --scene Match --window 1280x720 --seconds 60 --quiet --events " +
                         events + " --screenshot " + png + " --data-dir " + (dir.path() / "data").string() +
                         " &\n"
                         "pid=$!\n"
                         "wid=$(xdotool search --sync --onlyvisible --name '^Tennis$' | head -n 1)\n" +
                         waitFor("\"name\":\"Match\"") +
                         "sleep 0.5\n"
                         "xdotool mousemove --window \"$wid\" " +
                         std::to_string(cx) + " " + std::to_string(cy) +
                         "\n"
                         "xdotool mousedown 1\n"
                         "sleep 0.2\n"
                         "xdotool mouseup 1\n" +
                         waitFor("\"type\":\"timescale\",\"value\":0") +
                         "xdotool windowfocus --sync \"$wid\"\n"
                         "xdotool key p\n" +
                         waitFor("\"type\":\"timescale\",\"value\":1") +
                         "xdotool windowsize --sync \"$wid\" 800 600\n"
                         "sleep 1\n"
                         "kill -TERM $pid\n"
                         "wait $pid\n"
                         "echo \"exit $?\"\n";
    std::string file = dir.Write("drive.sh", script);
    ShellRun r = Shell("cd " + dir.path().string() + " && " + testing_support::Xvfb(kWidth, kHeight) + "sh " + file);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("exit 0"), std::string::npos) << r.out;

    // The click on the pause control paused the game and P, pressing the same
    // control, resumed it.
    std::string stream = Slurp(events);
    auto paused = stream.find("\"type\":\"timescale\",\"value\":0");
    auto resumed = stream.find("\"type\":\"timescale\",\"value\":1");
    ASSERT_NE(paused, std::string::npos) << stream;
    ASSERT_NE(resumed, std::string::npos) << stream;
    EXPECT_LT(paused, resumed);

    // Closed after a resize to 800 x 600: the last frame is that size and the
    // pause button still sits in the top-right corner where the model puts it.
    eng::desktop::RgbaImage img;
    std::string error;
    ASSERT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;
    ASSERT_EQ(img.width, 800);
    ASSERT_EQ(img.height, 600);
    model.match.engine().SetScreenSize(800, 600);
    eng::Rect button = model.Object("Canvas/Pause button").GetComponent<eng::UIRect>()->ScreenRect();
    const int bx = static_cast<int>(button.x + button.width * 0.15f), by = static_cast<int>(600 - (button.y + button.height / 2));
    const std::uint8_t* inside = img.At(bx, by);
    const std::uint8_t* outside = img.At(static_cast<int>(button.x) - 8, by);
    EXPECT_GT(std::min({inside[0], inside[1], inside[2]}), 200) << int(inside[0]) << "," << int(inside[1]) << "," << int(inside[2]);
    EXPECT_LT(outside[0], 180) << int(outside[0]) << "," << int(outside[1]) << "," << int(outside[2]);
}

TEST_F(DesktopWindow, MouseSwipeServesAfterAHoverDidNotAndTheGameWritesServeStrokeAndPoint) {
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    const std::string events = (dir.path() / "events.jsonl").string();
    auto waitFor = [&](const std::string& pattern, int tenths) {
        return "for i in $(seq " + std::to_string(tenths) + "); do grep -q '" + pattern + "' " + events +
               " 2>/dev/null && break; sleep 0.1; done\n";
    };
    // The path of a swipe up from the lower middle of the window, in window pixels.
    auto path = [](const char* press) {
        std::string s = "xdotool mousemove --window \"$wid\" 640 620\n";
        if (*press) s += "xdotool mousedown 1\n";
        for (int y = 560; y >= 380; y -= 60) s += "sleep 0.03\nxdotool mousemove --window \"$wid\" 640 " + std::to_string(y) + "\n";
        if (*press) s += "sleep 0.05\nxdotool mouseup 1\n";
        return s;
    };
    std::string script = "#!/bin/sh\n" + ChildEnv() + TENNIS_BINARY +
                         " --window 1280x720 --seconds 60 --quiet --scene Match --events " + events + " --data-dir " +
                         (dir.path() / "data").string() +
                         " &\n"
                         "pid=$!\n"
                         "wid=$(xdotool search --sync --onlyvisible --name '^Tennis$' | head -n 1)\n" +
                         waitFor("\"name\":\"Match\"", 100) + "sleep 1.5\n" + path("") + "sleep 1\n" +
                         "echo \"serves after the hover: $(grep -c '\"type\":\"serve\"' " + events + ")\"\n" +
                         path("press") + waitFor("\"type\":\"point\"", 200) +
                         "kill -TERM $pid\n"
                         "wait $pid\n"
                         "echo \"exit $?\"\n";
    std::string file = dir.Write("swipe.sh", script);
    ShellRun r = Shell("cd " + dir.path().string() + " && " + testing_support::Xvfb(kWidth, kHeight) + "sh " + file);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("exit 0"), std::string::npos) << r.out;
    // A mouse moving over the window without a press is a hover: no serve.
    EXPECT_NE(r.out.find("serves after the hover: 0"), std::string::npos) << r.out;

    // The same kinds of record as a scripted headless run and autoplay.
    std::string stream = Slurp(events);
    auto serve = stream.find(R"("type":"serve","match":1,"point":1,"server":"player")");
    auto stroke = stream.find(R"("type":"stroke","match":1,"point":1,"who":"player","stroke":1,)");
    auto point = stream.find(R"("type":"point","point":1,"match":1,"server":"player",)");
    ASSERT_NE(serve, std::string::npos) << stream;
    ASSERT_NE(stroke, std::string::npos) << stream;
    ASSERT_NE(point, std::string::npos) << stream;
    EXPECT_LT(serve, stroke);
    EXPECT_LT(stroke, point);
}

TEST_F(DesktopWindow, RenderTexturesImageTexturesAndFillsReachTheScreen) {
    // A scene of our own: a red box for the main camera, a green one for a
    // camera that draws into a texture which a UI image shows, a half-filled
    // white image and a textured one. Emissive materials keep colours exact.
    const std::string assets = (dir.path() / "assets").string();
    dir.Write("assets/scenes/build.json", R"({"scenes": ["Probe"]})");
    dir.Write("assets/resources/Textures/Eye.json", R"({"asset": "RenderTexture", "fields": {"width": 128, "height": 128}})");
    auto box = [](const char* name, int x, const char* color) {
        return std::string(R"({"name": ")") + name + R"(", "position": [)" + std::to_string(x) +
               R"(, 0, 0], "components": [{"type": "MeshRenderer", "mesh": "box",
               "materials": [{"color": "#000000", "emission": true, "emissionColor": ")" + color + R"("}]}]})";
    };
    auto image = [](const char* name, const char* anchors, const char* fields) {
        return std::string(R"({"name": ")") + name + R"(", "components": [{"type": "UIRect", )" + anchors +
               R"(, "sizeDelta": {"x": 0, "y": 0}}, {"type": "Image", )" + fields + "}]}";
    };
    dir.Write("assets/scenes/Probe.json",
              R"({"objects": [
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -5],
         "components": [{"type": "Camera", "backgroundColor": "#000000"}]},
        {"name": "Eye", "position": [100, 0, -3],
         "components": [{"type": "Camera", "backgroundColor": "#0000FF", "depth": -1, "targetTexture": "Textures/Eye"}]},)" +
                  box("Red", 0, "#FF0000") + "," + box("Green", 100, "#00FF00") +
                  R"(, {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
                  image("Monitor", R"("anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 0.25, "y": 0.25})",
                        R"("renderTexture": "Textures/Eye")") +
                  "," +
                  image("Gauge", R"("anchorMin": {"x": 0.75, "y": 0.75}, "anchorMax": {"x": 1, "y": 1})",
                        R"("color": "#FFFFFF", "fillMethod": "horizontal", "fillAmount": 0.5)") +
                  "," +
                  image("Flag", R"("anchorMin": {"x": 0.75, "y": 0}, "anchorMax": {"x": 1, "y": 0.25})",
                        R"("texture": "flag")") +
                  "]}]}");
    eng::desktop::RgbaImage flag;
    flag.width = 2;
    flag.height = 1;
    flag.pixels = {255, 0, 255, 255, 0, 255, 255, 255};  // magenta | cyan
    std::string error;
    ASSERT_TRUE(eng::desktop::WritePng((dir.path() / "assets/textures/flag.png").string(), [&] {
        std::filesystem::create_directories(dir.path() / "assets/textures");
        return flag;
    }(), error)) << error;

    const std::string png = (dir.path() / "probe.png").string();
    ShellRun r = Shell(testing_support::Xvfb(kWidth, kHeight) + ChildEnv() + TENNIS_BINARY + " --window 1280x720 --frames 5 --quiet --screenshot " + png +
                       " --assets " + assets + " --data-dir " + (dir.path() / "data").string());
    ASSERT_EQ(r.code, 0) << r.out;
    eng::desktop::RgbaImage img;
    ASSERT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;
    auto is = [&](int x, int y, int r0, int g0, int b0) {
        const std::uint8_t* p = img.At(x, y);
        return std::abs(p[0] - r0) < 40 && std::abs(p[1] - g0) < 40 && std::abs(p[2] - b0) < 40;
    };
    struct Probe {
        const char* what;
        int x, y;  // image coordinates, top-left origin
        int r, g, b;
    };
    const Probe probes[] = {
        {"the main camera's red box", 640, 360, 255, 0, 0},
        {"the main camera's background", 400, 360, 0, 0, 0},
        {"the monitor's green box", 160, 630, 0, 255, 0},
        {"the monitor's blue background", 20, 700, 0, 0, 255},
        {"the gauge's filled half", 1000, 90, 255, 255, 255},
        {"the gauge's empty half", 1240, 90, 0, 0, 0},
        {"the flag's left", 985, 630, 255, 0, 255},
        {"the flag's right", 1255, 630, 0, 255, 255},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(is(p.x, p.y, p.r, p.g, p.b)) << p.what << ": " << int(img.At(p.x, p.y)[0]) << ","
                                                 << int(img.At(p.x, p.y)[1]) << "," << int(img.At(p.x, p.y)[2]);
}

TEST(DesktopNoDisplay, OneErrorLineAndExitOne) {
    TempDir dir;
    ShellRun r = Shell("env -u DISPLAY -u WAYLAND_DISPLAY " + ChildEnv() + TENNIS_BINARY + " --frames 3 --data-dir " +
                  dir.path().string());
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_NE(r.out.find("tennis: cannot open a window: "), std::string::npos) << r.out;
}

// Mid-rally from a seeded input script, portrait and landscape: the window runs
// a script on the fixed frame time, so a headless run of the same script is the
// model of what it draws. The ball is drawn at its own size, the opponent is in
// the picture, and the prompts keep clear of the player.
TEST_F(DesktopWindow, MidRallyTheBallIsItsSizeTheOpponentIsInViewAndPromptsMissThePlayer) {
    struct Size {
        int w, h;
    };
    for (Size s : {Size{540, 960}, Size{1280, 720}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        // Swipe up to serve; the opponent returns and the ball comes back.
        const float x = s.w / 2.f, y = s.h * 0.3f;
        std::ostringstream lines;
        lines << R"({"frame": 30, "down": [)" << x << "," << y << "]}\n"
              << R"({"frame": 32, "move": [)" << x << "," << y + s.h * 0.06f << "]}\n"
              << R"({"frame": 34, "move": [)" << x << "," << y + s.h * 0.12f << "]}\n"
              << R"({"frame": 36, "up": [)" << x << "," << y + s.h * 0.12f << "]}\n";
        const std::string script = dir.Write("rally.jsonl", lines.str());
        const int frames = 145;  // the return mid-court, before the player's head hides it
        const std::string png = (dir.path() / ("rally-" + std::to_string(s.w) + ".png")).string();
        const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
        // A player past the first match's lessons: the return's hint, which
        // stands mid-court over the net, does not hide the ball there.
        ASSERT_TRUE(testing_support::PastTheLessons(dir.path() / ("data-" + size)));
        ShellRun r = Shell(testing_support::Xvfb(kWidth, kHeight) + ChildEnv() + TENNIS_BINARY + " --window " + size + " --frames " +
                           std::to_string(frames) + " --scene Match --quiet --seed 1 --input " + script +
                           " --screenshot " + png +
                           " --data-dir " + (dir.path() / ("data-" + size)).string());
        ASSERT_EQ(r.code, 0) << r.out;
        eng::desktop::RgbaImage img;
        std::string error;
        ASSERT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;
        ASSERT_EQ(img.width, s.w);
        ASSERT_EQ(img.height, s.h);

        // The model: the same scene, the same script, frame for frame.
        MatchContext model("Match");
        model.engine().SetScreenSize(s.w, s.h);
        eng::InputScript input;
        ASSERT_TRUE(input.Load(script, error)) << error;
        model.driver().SetScript(input);
        model.Step(frames);
        auto* gm = model.engine().FindObjectOfType<match::GameManager>();
        ASSERT_NE(gm, nullptr);
        match::Ball* ball = gm->ballScript.get();
        ASSERT_NE(ball, nullptr) << "served";
        eng::Camera* cam = eng::Camera::Main();
        ASSERT_NE(cam, nullptr);
        const eng::Transform& ct = cam->transform();
        const float f = 1.f / std::tan(cam->fieldOfView * eng::mathf::Deg2Rad / 2.f);
        const float aspect = static_cast<float>(s.w) / static_cast<float>(s.h);
        // Image coordinates (top-left origin) and the depth along the view.
        auto project = [&](eng::Vector3 world, float& px, float& py, float& depth) {
            eng::Vector3 v = eng::Quaternion::Inverse(ct.rotation()) * (world - ct.position());
            depth = v.z;
            if (v.z <= 0.f) return false;
            px = (v.x * f / aspect / v.z + 1.f) / 2.f * s.w;
            py = (1.f - (v.y * f / v.z + 1.f) / 2.f) * s.h;
            return true;
        };

        // The ball: its colour's pixels near where the model has it make a disc
        // of about the radius its collider projects to.
        float bx, by, bz;
        ASSERT_TRUE(project(ball->transform().position(), bx, by, bz));
        const float radius = ball->offset * f / bz * s.h / 2.f;  // pixels
        ASSERT_GT(radius, 1.5f);
        const eng::Color ballColor = ball->GetComponent<eng::MeshRenderer>()->sharedMaterial()->color;
        const int reach = static_cast<int>(radius * 6.f) + 8;
        int ink = CountIn(img, static_cast<int>(bx) - reach, static_cast<int>(by) - reach, static_cast<int>(bx) + reach,
                          static_cast<int>(by) + reach, [&](const std::uint8_t* p) { return LitAs(p, ballColor, 0.2f); });
        const float seen = std::sqrt(static_cast<float>(ink) / 3.14159f);
        EXPECT_GT(seen, radius * 0.5f) << ink << " ball pixels, expected a radius of " << radius;
        EXPECT_LT(seen, radius * 1.6f) << ink << " ball pixels, expected a radius of " << radius;

        // The opponent stands inside the picture, and its shirt is seen there.
        eng::SceneObject* body = model.engine().Find("Opponent/Body");
        ASSERT_NE(body, nullptr);
        float ox, oy, oz, hx, hy, hz;
        ASSERT_TRUE(project(body->transform().position() - eng::Vector3{0.f, 0.8f, 0.f}, ox, oy, oz));
        ASSERT_TRUE(project(body->transform().position() + eng::Vector3{0.f, 0.9f, 0.f}, hx, hy, hz));
        EXPECT_GT(hy, 0.f) << "head below the top edge";
        EXPECT_LT(oy, static_cast<float>(s.h));
        EXPECT_GT(ox, 0.f);
        EXPECT_LT(ox, static_cast<float>(s.w));
        const eng::Color shirt = body->GetComponent<eng::Renderer>()->sharedMaterial()->color;
        int shirtInk = CountIn(img, static_cast<int>(ox) - 40, static_cast<int>(hy), static_cast<int>(ox) + 40,
                               static_cast<int>(oy), [&](const std::uint8_t* p) { return LitAs(p, shirt, 0.15f); });
        EXPECT_GT(shirtInk, 100);

        // The player's box on screen, feet to head and shoulder to racket, against the prompts'.
        eng::Transform& pt = gm->player->transform();
        float l = 1e9f, t = 1e9f, rr = -1e9f, b = -1e9f;
        for (float dx : {-0.35f, 0.45f})
            for (float dy : {0.f, 1.85f}) {
                float px, py, pz;
                ASSERT_TRUE(project(pt.position() + eng::Vector3{dx, dy, 0.f}, px, py, pz));
                l = std::min(l, px), rr = std::max(rr, px), t = std::min(t, py), b = std::max(b, py);
            }
        for (const char* prompt : {"Canvas/Start panel/Start label", "Canvas/Swipe hint"}) {
            eng::SceneObject* o = model.engine().Find(prompt);
            ASSERT_NE(o, nullptr) << prompt;
            eng::Rect pr = o->GetComponent<eng::UIRect>()->ScreenRect();
            const float top = static_cast<float>(s.h) - pr.yMax(), bottom = static_cast<float>(s.h) - pr.y;
            const bool apart = pr.xMax() <= l || pr.x >= rr || bottom <= t || top >= b;
            EXPECT_TRUE(apart) << prompt << " at " << pr.x << "," << top << "-" << pr.xMax() << "," << bottom
                               << ", the player at " << l << "," << t << "-" << rr << "," << b;
        }
    }
}

TEST_F(DesktopWindow, OpensInAPhoneShapeAndItsFirstFrameAlreadyShowsTheMatch) {
    // No --window: a portrait 9:16 window as tall as the (1280x720) desktop allows.
    // One frame only: the boot scene opens the match at that frame's end, and
    // the frame shown is the match, not the empty boot scene's black.
    const std::string png = (dir.path() / "first.png").string();
    ShellRun r = Shell(testing_support::Xvfb(kWidth, kHeight) + ChildEnv() + TENNIS_BINARY + " --frames 1 --quiet --screenshot " + png + " --data-dir " +
                       (dir.path() / "data").string());
    ASSERT_EQ(r.code, 0) << r.out;
    eng::desktop::RgbaImage img;
    std::string error;
    ASSERT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;
    EXPECT_LT(img.width, img.height);
    EXPECT_NEAR(static_cast<double>(img.width) / img.height, 9.0 / 16.0, 0.01);
    EXPECT_LE(img.height, kHeight);
    EXPECT_GE(img.height, kHeight * 3 / 4);
    int lit = CountIn(img, 0, 0, img.width, img.height,
                      [](const std::uint8_t* p) { return p[0] + p[1] + p[2] > 60; });
    EXPECT_GT(lit, img.width * img.height * 9 / 10);
}

// Under Xvfb the window gets a software rasteriser and no multisampling, so
// --smooth-edges runs the smoothing pass: the slanted side line's edges pick up colours between the
// line's and the court's, which the same frame without the pass does not have,
// while the score text drawn after the pass keeps its solid glyphs.
TEST_F(DesktopWindow, SmoothingPassSoftensTheSideLinesEdgesAndLeavesTheScoreTextSharp) {
    const int frames = 45;
    struct Shot {
        const char* flag;
        const char* edges;
        eng::desktop::RgbaImage img;
    };
    Shot shots[] = {{" --smooth-edges", "frame stats: edges smoothed by smoothing pass", {}},
                    {"", "frame stats: edges smoothed by none", {}}};
    // Fixed frame times, so both pictures show the same moment: the crowd behind
    // the text moves, and a white shirt there counts as the text's ink.
    const std::string still = " --input " + dir.Write("still.jsonl", "{\"frame\": 1, \"move\": [1, 1]}\n");
    for (Shot& s : shots) {
        SCOPED_TRACE(s.flag);
        const std::string png = (dir.path() / (std::string("edges") + (*s.flag ? "-off" : "-on") + ".png")).string();
        ShellRun r = Shell("cd " + dir.path().string() + " && " + testing_support::Xvfb(kWidth, kHeight) + ChildEnv() +
                           TENNIS_BINARY + " --scene Match --window 1280x720 --frames " + std::to_string(frames) +
                           " --screenshot " + png + " --seed 1 --stats --data-dir " + (dir.path() / "data").string() +
                           still + s.flag);
        ASSERT_EQ(r.code, 0) << r.out;
        ASSERT_NE(r.out.find(s.edges), std::string::npos) << r.out;
        std::string error;
        ASSERT_TRUE(eng::desktop::ReadPng(png, s.img, error)) << error;
        ASSERT_EQ(s.img.width, kWidth);
        ASSERT_EQ(s.img.height, kHeight);
    }

    MatchModel model(frames);
    const eng::Transform& line = model.Object("Court/Left line").transform();
    auto farApart = [](const std::uint8_t* a, const std::uint8_t* b) {
        return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])}) > 24;
    };
    // Rows across the near half of the left side line, clear of the player and
    // the net: per row, the brightest pixel is the line, one well to its left is
    // the run-off and one well to its right the playing area (the line lies on
    // their seam); count the pixels beside the line that are none of them.
    // Rows under the first match's serve hint are the hint's letters, not the line's.
    const auto hint = model.ImageRect("Canvas/Teaching hints/Serve hint");
    int covered = 0;
    auto between = [&](const eng::desktop::RgbaImage& img, int& rows) {
        int n = 0;
        rows = 0;
        covered = 0;
        for (float z = -3.4f; z <= -0.8f; z += 0.05f) {
            float x, y;
            if (!model.Project(line.position() + eng::Vector3{0.f, 0.f, z}, x, y)) continue;
            const int cx = static_cast<int>(x), cy = static_cast<int>(y);
            if (cy < 0 || cy >= img.height || cx < 20 || cx + 8 >= img.width) continue;
            if (cy >= hint[1] && cy < hint[3] && cx + 8 >= hint[0] && cx - 18 < hint[2]) {
                ++covered;
                continue;
            }
            int bright = cx;
            auto luma = [&](int px) { const std::uint8_t* p = img.At(px, cy); return p[0] + p[1] + p[2]; };
            for (int px = cx - 6; px <= cx + 6; ++px)
                if (luma(px) > luma(bright)) bright = px;
            const std::uint8_t* white = img.At(bright, cy);
            const std::uint8_t* court = img.At(cx - 18, cy);
            const std::uint8_t* other = img.At(cx + 18, cy);
            if (!farApart(white, court)) continue;
            ++rows;
            for (int px = cx - 8; px <= cx + 8; ++px)
                if (farApart(img.At(px, cy), white) && farApart(img.At(px, cy), court) &&
                    farApart(img.At(px, cy), other))
                    ++n;
        }
        return n;
    };
    int rowsOn = 0, rowsOff = 0;
    const int on = between(shots[0].img, rowsOn), off = between(shots[1].img, rowsOff);
    ASSERT_GT(rowsOff + covered, 20) << "the side line is not where the camera should see it";
    ASSERT_GT(rowsOff, 10);
    EXPECT_EQ(rowsOn, rowsOff);
    EXPECT_GT(on, rowsOn / 2) << on << " blended pixels with the pass, " << off << " without";
    EXPECT_GT(on, 3 * off + 5) << on << " blended pixels with the pass, " << off << " without";

    // The start screen's text is drawn after the pass: as many solid glyph pixels
    // as without it. (The prompt at the foot lies over the plain run-off; the
    // tournament's name lies over the stands, whose white shirts the pass does
    // soften and which would count as its ink.)
    for (const char* label : {"Canvas/Start panel/Start label"}) {
        SCOPED_TRACE(label);
        const auto r = model.ImageRect(label);
        auto ink = [&](const eng::desktop::RgbaImage& img) {
            return CountIn(img, r[0], r[1], r[2], r[3],
                           [](const std::uint8_t* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; });
        };
        const int inkOn = ink(shots[0].img), inkOff = ink(shots[1].img);
        EXPECT_GT(inkOff, 200);
        EXPECT_LE(std::abs(inkOn - inkOff), inkOff / 20) << inkOn << " against " << inkOff;
    }
}

// Under Xvfb the window is never cleared after its first frame: each frame
// draws every pixel anew, the background where nothing else lands. The same
// frames drawn with a clear before each are the same picture, in the match
// mid-rally (both halves of the depth range, in frames that differ from the
// one before, so a pixel left over would show) and in the shop, which has no
// floor and gets its background over the whole window.
TEST_F(DesktopWindow, FramesDrawnWithoutClearsAreTheClearedOnes) {
    const std::string script = dir.Write("serve.jsonl", R"({"frame": 30, "down": [640,216]}
{"frame": 32, "move": [640,259]}
{"frame": 34, "move": [640,302]}
{"frame": 36, "up": [640,302]}
)");
    auto shot = [&](const std::string& scene, int frames, bool clear) {
        std::string name = scene + std::to_string(frames) + (clear ? "-cleared" : "") + ".png";
        std::replace(name.begin(), name.end(), ' ', '-');
        const std::string png = (dir.path() / name).string();
        ShellRun r = Shell(testing_support::Xvfb(kWidth, kHeight) + ChildEnv() + TENNIS_BINARY + " --window 1280x720 --frames " +
                           std::to_string(frames) + " --scene '" + scene + "' --seed 1 --stats --input " + script +
                           " --screenshot " + png + " --data-dir " + (dir.path() / ("data-" + name)).string() +
                           (clear ? " --clear-each-frame" : ""));
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(clear ? "frame stats: window cleared each frame" : "frame stats: window drawn without clears"),
                  std::string::npos)
            << r.out;
        eng::desktop::RgbaImage img;
        std::string error;
        EXPECT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;
        return img;
    };
    auto differing = [](const eng::desktop::RgbaImage& a, const eng::desktop::RgbaImage& b) {
        if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const std::uint8_t *p = a.At(x, y), *q = b.At(x, y);
                if (std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])}) > 8) ++n;
            }
        return n;
    };
    struct Case {
        const char* scene;
        int frames;
    };
    eng::desktop::RgbaImage before;
    for (Case c : {Case{"Match", 60}, Case{"Match", 61}, Case{"Player shop", 3}}) {
        SCOPED_TRACE(testing::Message() << c.scene << " frame " << c.frames);
        const eng::desktop::RgbaImage drawn = shot(c.scene, c.frames, false), cleared = shot(c.scene, c.frames, true);
        ASSERT_EQ(drawn.width, kWidth);
        // Where two surfaces cut through each other, a pixel on the seam may go
        // to the other one: a handful in the whole window.
        EXPECT_LE(differing(drawn, cleared), 40);
        if (c.frames == 61) {
            EXPECT_GT(differing(before, cleared), 400) << "the rally hardly moved from one frame to the next";
        }
        before = cleared;
    }
}

// The window reads the routing table every second and tells the game when the
// network comes or goes; an input script's word on the network outranks it for
// the rest of the run, as in a headless run. Offline for longer than its grace,
// the match dims under the "no internet" panel; the script's later word brings it back.
TEST_F(DesktopWindow, AScriptedNetworkStateHoldsAgainstTheMachinesOwnRoute) {
    auto brightness = [&](const std::string& name, const std::string& lines) {
        const std::string script = dir.Write(name + ".jsonl", lines), png = (dir.path() / (name + ".png")).string();
        // Ten seconds of game time on the script's fixed frame time: several route checks.
        ShellRun r = Shell("cd " + dir.path().string() + " && " + testing_support::Xvfb(kWidth, kHeight) + ChildEnv() +
                           TENNIS_BINARY + " --scene Match --window 405x720 --frames 600 --quiet --seed 1 --input " +
                           script + " --screenshot " + png + " --data-dir " + (dir.path() / name).string());
        EXPECT_EQ(r.code, 0) << r.out;
        eng::desktop::RgbaImage img;
        std::string error;
        EXPECT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;
        double sum = 0.0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) sum += img.At(x, y)[0] + img.At(x, y)[1] + img.At(x, y)[2];
        return img.width > 0 ? sum / (3.0 * img.width * img.height) : 0.0;
    };
    // Said online, whatever the machine's route: the match as it is drawn.
    const double online = brightness("online", "{\"frame\": 1, \"network\": true}\n");
    const double offline = brightness("offline", "{\"frame\": 1, \"network\": false}\n");
    const double back = brightness("back", "{\"frame\": 1, \"network\": false}\n{\"time\": 2.0, \"network\": true}\n");
    ASSERT_GT(online, 40.0);
    EXPECT_LT(offline, online * 0.7) << "the panel is not up after ten seconds offline";
    EXPECT_GT(back, online * 0.95) << "the panel is up though the script went back online before its grace ran out";
}
