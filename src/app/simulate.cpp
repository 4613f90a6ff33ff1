#include "app/simulate.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/base/json_depth.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace app {
namespace {

const char* const kEnds[] = {"opponent miss", "player miss", "net", "out", "fire ball"};
// Rally lengths (strokes in a point, the serve included) are counted in these bands.
const int kBandFrom[] = {1, 2, 3, 4, 6, 10, 20};
const char* const kBandName[] = {"1", "2", "3", "4-5", "6-9", "10-19", "20+"};
constexpr int kBands = 7;

int Band(int strokes) {
    int b = 0;
    while (b + 1 < kBands && strokes >= kBandFrom[b + 1]) ++b;
    return b;
}

struct PointRow {
    std::string server, end, striker, winner;
    int strokes = 0, player = 0, opponent = 0;
    bool bonus = false;
};

struct MatchRow {
    float skill = 0.f;
    int index = 0;  // from 1, per skill
    unsigned long long seed = 0;
    std::string status = "played";  // "played", "stuck" (the match stalled), "failed" (the run failed)
    bool won = false;
    std::string score;
    double seconds = 0.0;
    int diamonds = 0;
    std::vector<PointRow> points;
};

std::string Fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

std::string Csv(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string o = "\"";
    for (char c : s) o += c == '"' ? std::string("\"\"") : std::string(1, c);
    return o + "\"";
}

// Reads one match's event stream.
void ReadMatch(const std::string& events, MatchRow& m) {
    std::ifstream f(events);
    std::string line;
    double sceneAt = 0.0, endAt = -1.0;
    bool served = false, resultsSeen = false;
    while (std::getline(f, line)) {
        json j = eng::ReadOutsideJson(line);
        if (j.is_discarded() || !j.is_object()) continue;
        const std::string type = j.value("type", "");
        const double t = j.value("time", 0.0);
        if (type == "scene" && !served) {
            sceneAt = t;
        } else if (type == "serve") {
            served = true;
        } else if (type == "point") {
            PointRow p;
            p.server = j.value("server", "");
            p.end = j.value("end", "");
            p.striker = j.value("striker", "");
            p.winner = j.value("winner", "");
            p.strokes = j.value("strokes", 0);
            p.player = j.value("player", 0);
            p.opponent = j.value("opponent", 0);
            p.bonus = j.value("bonus", false);
            m.points.push_back(p);
        } else if (type == "match" && endAt < 0.0) {
            endAt = t;
            m.won = j.value("won", false);
            m.score = j.value("score", "");
        } else if (type == "pref" && j.value("key", "") == "Diamonds" && !resultsSeen) {
            m.diamonds = j.value("int", m.diamonds);
        } else if (type == "results" && !resultsSeen) {
            resultsSeen = true;
            m.diamonds = j.value("Diamonds", m.diamonds);
        }
    }
    if (endAt < 0.0 && m.status == "played") m.status = "stuck";
    m.seconds = endAt >= 0.0 ? endAt - sceneAt : 0.0;
}

struct Stats {
    int matches = 0, played = 0, won = 0, points = 0, strokes = 0;
    long long diamonds = 0;
    double seconds = 0.0;
    std::vector<double> lengths;
    int bands[kBands] = {};
    std::map<std::string, int> ends;
    int longest = 0;
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

std::string SkillName(float s) { return Fmt("%.2f", s); }

}  // namespace

int RunSimulation(const Options& opt, const std::string& version) {
    std::error_code ec;
    const fs::path out = opt.outDir;
    fs::create_directories(out, ec);
    if (!fs::is_directory(out, ec)) {
        std::fprintf(stderr, "tennis: cannot make the report folder %s\n", opt.outDir.c_str());
        return 2;
    }
    const fs::path work = out / "matches";
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    const std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec || exe.empty()) {
        std::fprintf(stderr, "tennis: cannot find the game's own binary to play the matches\n");
        return 1;
    }

    // Every match, in report order; the seed of each is fixed by its place alone.
    const int n = opt.simulate;
    std::vector<MatchRow> matches;
    for (std::size_t s = 0; s < opt.skills.size(); ++s)
        for (int i = 0; i < n; ++i) {
            MatchRow m;
            m.skill = opt.skills[s];
            m.index = i + 1;
            m.seed = opt.seed + s * static_cast<unsigned long long>(n) + static_cast<unsigned long long>(i);
            matches.push_back(m);
        }
    auto nameOf = [&](std::size_t k) { return (work / std::to_string(k)).string(); };

    std::map<pid_t, std::size_t> running;
    std::size_t next = 0, finished = 0;
    const std::size_t total = matches.size();
    auto progress = [&] {
        std::fprintf(stderr, "\rsimulate: %zu of %zu matches played", finished, total);
        std::fflush(stderr);
    };
    progress();
    while (finished < total) {
        while (running.size() < static_cast<std::size_t>(opt.jobs) && next < total) {
            const std::size_t k = next++;
            const MatchRow& m = matches[k];
            std::vector<std::string> args = {exe, "--headless", "--autoplay", "--quiet", "--skill", SkillName(m.skill),
                                             "--seed", std::to_string(m.seed), "--data-dir", nameOf(k),
                                             "--events", nameOf(k) + ".events"};
            if (!opt.assetsDir.empty()) args.insert(args.end(), {"--assets", opt.assetsDir});
            if (!opt.settingsFile.empty()) args.insert(args.end(), {"--settings", opt.settingsFile});
            fs::create_directories(nameOf(k), ec);
            const pid_t pid = fork();
            if (pid < 0) {
                std::fprintf(stderr, "\ntennis: cannot start a match process\n");
                return 1;
            }
            if (pid == 0) {
                std::vector<char*> argv;
                for (std::string& a : args) argv.push_back(a.data());
                argv.push_back(nullptr);
                if (std::FILE* null = std::freopen("/dev/null", "w", stdout)) (void)null;
                execv(exe.c_str(), argv.data());
                _exit(127);
            }
            running[pid] = k;
        }
        int status = 0;
        const pid_t done = waitpid(-1, &status, 0);
        if (done < 0) break;
        auto it = running.find(done);
        if (it == running.end()) continue;
        MatchRow& m = matches[it->second];
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) m.status = "failed";
        ReadMatch(nameOf(it->second) + ".events", m);
        fs::remove_all(nameOf(it->second), ec);
        fs::remove(nameOf(it->second) + ".events", ec);
        running.erase(it);
        ++finished;
        progress();
    }
    std::fprintf(stderr, "\n");
    fs::remove_all(work, ec);

    // The CSVs.
    std::ofstream mc(out / "matches.csv"), pc(out / "points.csv");
    mc << "skill,match,seed,status,won,score,points,strokes,seconds,diamonds\n";
    pc << "skill,match,seed,point,server,strokes,end,striker,winner,player,opponent,bonus\n";
    std::map<float, Stats> stats;
    for (const MatchRow& m : matches) {
        int strokes = 0;
        for (std::size_t p = 0; p < m.points.size(); ++p) {
            const PointRow& r = m.points[p];
            strokes += r.strokes;
            pc << SkillName(m.skill) << "," << m.index << "," << m.seed << "," << p + 1 << "," << r.server << ","
               << r.strokes << "," << Csv(r.end) << "," << r.striker << "," << r.winner << "," << r.player << ","
               << r.opponent << "," << (r.bonus ? "true" : "false") << "\n";
        }
        mc << SkillName(m.skill) << "," << m.index << "," << m.seed << "," << m.status << ","
           << (m.won ? "true" : "false") << "," << Csv(m.score) << "," << m.points.size() << "," << strokes << ","
           << Fmt("%.3f", m.seconds) << "," << m.diamonds << "\n";
        Stats& st = stats[m.skill];
        ++st.matches;
        if (m.status != "played") continue;
        ++st.played;
        st.won += m.won ? 1 : 0;
        st.points += static_cast<int>(m.points.size());
        st.strokes += strokes;
        st.diamonds += m.diamonds;
        st.seconds += m.seconds;
        st.lengths.push_back(m.seconds);
        for (const PointRow& r : m.points) {
            ++st.bands[Band(r.strokes)];
            ++st.ends[r.end];
            st.longest = std::max(st.longest, r.strokes);
        }
    }
    mc.close();
    pc.close();

    // The text report.
    std::ostringstream t;
    t << "Balance report: " << n << " autoplayed matches per skill, seeds from " << opt.seed << ", tennis "
      << version << "\n\n";
    t << "skill  matches  stuck  won  win rate  points/match  strokes/point  diamonds/match  seconds/match (median, "
         "shortest, longest)\n";
    auto per = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    for (auto& [skill, st] : stats) {
        const double shortest = st.lengths.empty() ? 0.0 : *std::min_element(st.lengths.begin(), st.lengths.end());
        const double longest = st.lengths.empty() ? 0.0 : *std::max_element(st.lengths.begin(), st.lengths.end());
        char row[256];
        std::snprintf(row, sizeof row, "%-5s  %7d  %5d  %3d  %7.1f%%  %12.2f  %13.2f  %14.2f  %6.1f (%.1f, %.1f, %.1f)\n",
                      SkillName(skill).c_str(), st.matches, st.matches - st.played, st.won,
                      100.0 * per(st.won, st.played), per(st.points, st.played), per(st.strokes, st.points),
                      per(static_cast<double>(st.diamonds), st.played), per(st.seconds, st.played), Median(st.lengths),
                      shortest, longest);
        t << row;
    }
    t << "\nRally length (strokes per point, the serve included): share of points\n";
    t << "skill ";
    for (const char* b : kBandName) t << std::string(8 - std::string(b).size(), ' ') << b;
    t << "  longest\n";
    for (auto& [skill, st] : stats) {
        t << SkillName(skill) << " ";
        for (int b = 0; b < kBands; ++b) t << Fmt("%7.1f%%", 100.0 * per(st.bands[b], st.points));
        t << Fmt("%9.0f", st.longest) << "\n";
    }
    t << "\nHow points end: share of points\n";
    t << "skill ";
    for (const char* e : kEnds) t << std::string(15 - std::string(e).size(), ' ') << e;
    t << "\n";
    for (auto& [skill, st] : stats) {
        t << SkillName(skill) << " ";
        for (const char* e : kEnds) t << Fmt("%14.1f%%", 100.0 * per(st.ends[e], st.points));
        t << "\n";
    }
    const std::string text = t.str();
    std::ofstream(out / "report.txt") << text;

    // The chart: win rate by skill (bars) and the rally lengths' distribution (a line per skill).
    const char* const colours[] = {"#d1495b", "#edae49", "#00798c", "#30638e", "#6a4c93", "#8ac926"};
    std::ostringstream g;
    const int w = 900, h = 420;
    g << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    g << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\" viewBox=\"0 0 " << w
      << " " << h << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    g << "<title>Balance report: " << n << " matches per skill</title>\n";
    g << "<rect width=\"" << w << "\" height=\"" << h << "\" fill=\"white\"/>\n";
    g << "<text x=\"20\" y=\"24\" font-size=\"15\">Win rate by skill</text>\n";
    g << "<text x=\"340\" y=\"24\" font-size=\"15\">Rally length: share of points by strokes</text>\n";
    const int top = 50, bottom = 370, plotH = bottom - top;
    g << "<line x1=\"40\" y1=\"" << bottom << "\" x2=\"290\" y2=\"" << bottom << "\" stroke=\"black\"/>\n";
    g << "<line x1=\"340\" y1=\"" << bottom << "\" x2=\"860\" y2=\"" << bottom << "\" stroke=\"black\"/>\n";
    double peak = 0.0;
    for (auto& [skill, st] : stats)
        for (int b = 0; b < kBands; ++b) peak = std::max(peak, per(st.bands[b], st.points));
    if (peak <= 0.0) peak = 1.0;
    for (int b = 0; b < kBands; ++b)
        g << "<text x=\"" << 350 + b * 80 << "\" y=\"" << bottom + 16 << "\" text-anchor=\"middle\">" << kBandName[b]
          << "</text>\n";
    int s = 0;
    const int barW = std::max(10, 220 / std::max<int>(1, static_cast<int>(stats.size())) - 10);
    for (auto& [skill, st] : stats) {
        const char* c = colours[s % 6];
        const double rate = per(st.won, st.played);
        const int x = 50 + s * (barW + 10);
        const int bh = static_cast<int>(rate * plotH + 0.5);
        g << "<g class=\"series\" data-skill=\"" << SkillName(skill) << "\">\n";
        g << "  <rect x=\"" << x << "\" y=\"" << bottom - bh << "\" width=\"" << barW << "\" height=\"" << bh
          << "\" fill=\"" << c << "\"/>\n";
        g << "  <text x=\"" << x + barW / 2 << "\" y=\"" << bottom - bh - 4 << "\" text-anchor=\"middle\">"
          << Fmt("%.1f%%", 100.0 * rate) << "</text>\n";
        g << "  <text x=\"" << x + barW / 2 << "\" y=\"" << bottom + 16 << "\" text-anchor=\"middle\">"
          << SkillName(skill) << "</text>\n";
        g << "  <polyline fill=\"none\" stroke=\"" << c << "\" stroke-width=\"2\" points=\"";
        for (int b = 0; b < kBands; ++b)
            g << (b ? " " : "") << 350 + b * 80 << ","
              << Fmt("%.1f", bottom - per(st.bands[b], st.points) / peak * plotH);
        g << "\"/>\n";
        g << "  <text x=\"760\" y=\"" << top + 16 * s << "\" fill=\"" << c << "\">skill " << SkillName(skill)
          << "</text>\n";
        g << "</g>\n";
        ++s;
    }
    g << "</svg>\n";
    std::ofstream(out / "report.svg") << g.str();

    std::fputs(text.c_str(), stdout);
    int unplayed = 0;
    for (const MatchRow& m : matches) unplayed += m.status == "played" ? 0 : 1;
    if (unplayed) {
        std::fprintf(stderr, "tennis: %d of %zu matches did not finish (see matches.csv)\n", unplayed, total);
        return 1;
    }
    return 0;
}

}  // namespace app
