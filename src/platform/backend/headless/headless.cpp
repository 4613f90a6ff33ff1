/*
 * Turns a script of JSON lines into input events and plays them into the engine at a constant
 * frame time. Load reads the text and Parse checks it line by line, filling the event list;
 * SetScript takes the script over and rewinds the cursor next_. For each frame, NextFrame supplies
 * the step and counts against the limit, and Poll has FeedScript hand over the events now due,
 * moving that cursor so none is sent twice.
 */
#include "platform/backend/headless/headless.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/base/json_depth.h"
#include "platform/services/local/ad_network.h"

namespace eng {
namespace {
constexpr int kMaxScreen = 16384;
}  // namespace

bool InputScript::Load(const std::string& file, std::string& error) {
    std::error_code ec;
    // On some systems a directory opens as a stream without complaint and would read as an empty
    // script. With the error_code overload, a path that cannot be examined goes on to the open
    // test instead of throwing.
    if (std::filesystem::is_directory(file, ec)) {
        error = file + ": is a folder, not an input script";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file + ": cannot read the input script";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str(), file, error);
}

// Stops at the first bad line, leaving the events of earlier lines in place; a second call appends
// to them.
bool InputScript::Parse(const std::string& text, const std::string& file, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        error = file + ":" + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        // Blank lines are counted before they are skipped, so the number in a message matches the
        // file.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::string problem;
        // Checked here as well because ReadOutsideJson reports failure without a reason.
        if (!CheckJsonDepth(line, problem)) return fail(problem);
        nlohmann::json j = ReadOutsideJson(line);
        if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
        auto point = [&](const nlohmann::json& p, float& x, float& y) {
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) return false;
            x = p[0].get<float>();
            y = p[1].get<float>();
            return true;
        };
        if (j.contains("screen")) {
            const auto& s = j["screen"];
            // Read as 64-bit and bounded like a window, so a huge number cannot wrap.
            auto pixels = [](const nlohmann::json& v) {
                return v.is_number_unsigned() ? v.get<std::uint64_t>() >= 1 && v.get<std::uint64_t>() <= kMaxScreen
                                              : v.is_number_integer() && v.get<std::int64_t>() >= 1 &&
                                                    v.get<std::int64_t>() <= kMaxScreen;
            };
            if (!s.is_array() || s.size() != 2 || !pixels(s[0]) || !pixels(s[1]))
                return fail("\"screen\" needs [width, height] in whole pixels from 1 to " + std::to_string(kMaxScreen));
            screenWidth = s[0].get<int>();
            screenHeight = s[1].get<int>();
            continue;
        }
        InputEvent e;
        int kinds = 0;
        for (auto [key, kind] : {std::pair{"down", InputEvent::Down}, {"move", InputEvent::Move}, {"up", InputEvent::Up}})
            if (j.contains(key)) {
                ++kinds;
                e.kind = kind;
                if (!point(j[key], e.x, e.y)) return fail(std::string("\"") + key + "\" needs [x, y]");
            }
        for (auto [key, kind] : {std::pair{"focus", InputEvent::Focus}, {"network", InputEvent::Network}})
            if (j.contains(key)) {
                ++kinds;
                e.kind = kind;
                if (!j[key].is_boolean()) return fail(std::string("\"") + key + "\" needs true or false");
                e.on = j[key].get<bool>();
            }
        if (j.contains("advert")) {
            ++kinds;
            e.kind = InputEvent::CloseAdvert;
            if (j["advert"] != "close") return fail("\"advert\" takes only \"close\"");
        }
        // A line with both "down" and "up" counts two and is refused, so the later key overwriting
        // e.kind above does no harm.
        if (kinds != 1)
            return fail(
                "each line needs exactly one of \"down\", \"move\", \"up\", \"focus\", \"network\", \"advert\" or "
                "\"screen\"");
        // Equal answers mean both keys or neither. The absent one keeps its -1, by which
        // FeedScript tells frame events from timed ones.
        if (j.contains("frame") == j.contains("time")) return fail("each event needs either \"frame\" or \"time\"");
        if (j.contains("frame")) {
            if (!j["frame"].is_number_integer() || j["frame"].get<long long>() < 1)
                return fail("\"frame\" counts from 1");
            e.frame = j["frame"].get<long long>();
        } else {
            if (!j["time"].is_number() || j["time"].get<double>() < 0) return fail("\"time\" must be 0 or more");
            e.time = j["time"].get<double>();
        }
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "frame" && it.key() != "time" && it.key() != "down" && it.key() != "move" &&
                it.key() != "up" && it.key() != "focus" && it.key() != "network" && it.key() != "advert")
                return fail("unknown key \"" + it.key() + "\"");
        events.push_back(e);
    }
    return true;
}

// Rates below 1 count as 1, so the step is at most one second.
HeadlessDriver::HeadlessDriver(Engine& engine, float fps)
    : Driver(engine), engine_(engine), dt_(1.f / std::max(1.f, fps)) {}

void HeadlessDriver::SetScript(InputScript script) {
    script_ = std::move(script);
    next_ = 0;
    if (script_.screenWidth > 0) engine_.SetScreenSize(script_.screenWidth, script_.screenHeight);
}

bool HeadlessDriver::NextFrame(float& dt) {
    // ran_ is not reset between runs: with a limit of 3 the fourth call returns false, and so do
    // later ones until the limit changes.
    if (limit_ >= 0 && ran_ >= limit_) return false;
    ++ran_;
    dt = dt_;
    return true;
}

void FeedScript(const InputScript& script, std::size_t& next, long long frame, double time, DriverInput& in) {
    // Every event due by this frame, in file order; the pointer's share of them
    // per frame is the driver input's business, as in the window.
    for (; next < script.events.size(); ++next) {
        const InputEvent& e = script.events[next];
        // The small allowance keeps an event from slipping a frame when summed steps land just
        // under its time.
        bool due = e.frame >= 0 ? e.frame <= frame : e.time <= time + 1e-9;
        // File order holds: an event for frame 5 written after one for frame 10 waits until frame
        // 10.
        if (!due) break;
        switch (e.kind) {
            case InputEvent::Focus: in.Focus(e.on); break;
            case InputEvent::Network: in.Network(e.on); break;
            case InputEvent::Down: in.Pointer({PointerEvent::Down, e.x, e.y}); break;
            case InputEvent::Move: in.Pointer({PointerEvent::Move, e.x, e.y}); break;
            case InputEvent::Up: in.Pointer({PointerEvent::Up, e.x, e.y}); break;
            case InputEvent::CloseAdvert: in.CloseAdvert(); break;
        }
    }
}

void HeadlessDriver::Poll(DriverInput& in) {
    // Asks for the frame about to run: one past the engine's count, one step past its clock.
    FeedScript(script_, next_, engine_.time().frameCount + 1, engine_.time().unscaledTime + dt_, in);
}

void HeadlessDriver::RunFrames(long long n) {
    for (long long i = 0; i < n && !stopped(); ++i) loop().Step();
}

void HeadlessDriver::RunSeconds(double s) {
    // Rounds to the nearest frame: at 60 fps the float step is slightly over 1/60, so 0.5 / dt_
    // comes to about 29.999998, which plain truncation would make 29.
    long long n = static_cast<long long>(s / dt_ + 0.5);
    RunFrames(n);
}

}  // namespace eng
