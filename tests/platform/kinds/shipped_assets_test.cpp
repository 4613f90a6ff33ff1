// The game's own models and sounds: every .glb under assets/models loads, has
// the pieces, joints and clips the art list and the templates name, and its
// characters' clips move; every sound file decodes, is heard, and does not clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/kinds/audio.h"
#include "platform/kinds/model.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

const fs::path kAssets = TENNIS_ASSETS;
const fs::path kExpected = kAssets / ".." / "tools" / "art" / "expected.json";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& ext) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ext) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Every component of `type` in a template or scene file, wherever it sits.
void Collect(const nlohmann::json& j, const std::string& type, std::vector<nlohmann::json>& out) {
    if (j.is_object()) {
        if (j.value("type", "") == type) out.push_back(j);
        for (const auto& [k, v] : j.items()) Collect(v, type, out);
    } else if (j.is_array()) {
        for (const auto& v : j) Collect(v, type, out);
    }
}

std::vector<std::pair<fs::path, nlohmann::json>> ComponentsOfType(const std::string& type) {
    std::vector<std::pair<fs::path, nlohmann::json>> out;
    for (const fs::path& file : FilesIn(kAssets, ".json")) {
        std::vector<nlohmann::json> found;
        Collect(nlohmann::json::parse(ReadAll(file)), type, found);
        for (auto& c : found) out.emplace_back(file, c);
    }
    return out;
}

std::unique_ptr<Model> LoadShipped(const std::string& relative) {
    std::string error;
    auto m = Model::Load((kAssets / relative).string(), error);
    EXPECT_NE(m, nullptr) << error;
    return m;
}

}  // namespace

TEST(ShippedModels, EveryModelLoadsWithTheNamesTheArtListGives) {
    const std::vector<fs::path> files = FilesIn(kAssets / "models", ".glb");
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.filename().string());
        std::string error;
        EXPECT_NE(Model::Load(f.string(), error), nullptr) << error;
    }
    if (!fs::exists(kExpected)) GTEST_SKIP() << "no art list (tools/art/expected.json) to check the names against";
    const nlohmann::json expected = nlohmann::json::parse(ReadAll(kExpected));
    for (const auto& [name, want] : expected.at("models").items()) {
        SCOPED_TRACE(name);
        auto m = LoadShipped("models/" + name);
        if (!m) continue;
        for (const auto& piece : want.value("meshes", nlohmann::json::array()))
            EXPECT_NE(m->FindMesh(piece.get<std::string>()), nullptr) << "piece " << piece;
        for (const auto& joint : want.value("joints", nlohmann::json::array()))
            EXPECT_GE(m->FindJoint(joint.get<std::string>()), 0) << "joint " << joint;
        for (const auto& clip : want.value("clips", nlohmann::json::array()))
            EXPECT_NE(m->FindClip(clip.get<std::string>()), nullptr) << "clip " << clip;
        const nlohmann::json rigidOn = want.value("rigid_on", nlohmann::json::object());  // items() needs it alive
        for (const auto& [piece, joint] : rigidOn.items()) {
            // A rigid piece is weighted wholly to the joint it hangs on, or to its
            // own node's joint hanging from that one when a clip moves it (the eyes).
            const ModelMesh* mesh = m->FindMesh(piece);
            ASSERT_NE(mesh, nullptr) << piece;
            const int j = m->FindJoint(joint.get<std::string>());
            ASSERT_FALSE(mesh->vertices.empty());
            const int on = static_cast<int>(mesh->vertices[0].joints[0]);
            ASSERT_LT(on, static_cast<int>(m->joints().size())) << piece;
            if (on != j) {
                EXPECT_EQ(m->joints()[static_cast<std::size_t>(on)].name, piece) << piece;
                EXPECT_EQ(m->joints()[static_cast<std::size_t>(on)].parent, j) << piece;
            }
            EXPECT_EQ(mesh->vertices[0].weights[0], 1.f) << piece;
        }
    }
}

TEST(ShippedModels, TemplatesNameOnlyPiecesAndClipsTheirModelsHave) {
    std::set<std::string> used;
    for (const auto& [file, r] : ComponentsOfType("ModelRenderer")) {
        SCOPED_TRACE(file.filename().string() + ": " + r.dump());
        const std::string path = r.value("model", "");
        if (path.empty()) continue;
        used.insert(path);
        auto m = LoadShipped(path);
        if (!m) continue;
        for (const auto& piece : r.value("meshes", nlohmann::json::array()))
            EXPECT_NE(m->FindMesh(piece.get<std::string>()), nullptr) << "piece " << piece;
    }
    // Every clip a rule names exists, and every state of the controllers the
    // characters carry (their own and the results scene's dance and idle ones)
    // has a rule that shows it.
    std::set<std::string> states;
    for (const char* controller : {"Animators/Dance.json", "Animators/Idle.json"}) {
        const nlohmann::json c = nlohmann::json::parse(ReadAll(kAssets / "resources" / controller));
        for (const auto& s : c["fields"].value("states", nlohmann::json::array())) states.insert(s.value("name", ""));
    }
    const auto clips = ComponentsOfType("ModelClips");
    for (const auto& [file, mc] : clips) {
        SCOPED_TRACE(file.filename().string());
        auto m = LoadShipped(mc.value("model", ""));
        if (!m) continue;
        std::set<std::string> shown;
        bool fallback = false;
        for (const auto& rule : mc.value("clips", nlohmann::json::array())) {
            EXPECT_NE(m->FindClip(rule.value("clip", "")), nullptr) << rule.dump();
            if (rule.contains("state")) shown.insert(rule.value("state", ""));
            if (!rule.contains("state") && !rule.contains("trigger") && !rule.contains("bools") &&
                !rule.contains("notBools") && !rule.contains("whenInt") && !rule.contains("whenFloat"))
                fallback = true;
        }
        EXPECT_TRUE(fallback) << "no rule that always holds";
        if (mc.value("layer", false)) continue;  // plays over a character's clips, not for its states
        if (mc.value("model", "") != "models/character.glb") continue;  // the umpire has no dances
        for (const std::string& s : states)
            if (s.rfind("Dance ", 0) == 0) {
                EXPECT_TRUE(shown.count(s)) << "state " << s << " has no clip";
            }
    }
    if (!clips.empty()) {
        EXPECT_FALSE(used.empty());
    }
}

// The spot a character's racket stands at (where the game breaks it in the bonus
// level) is the hand the racket is drawn in: the model holds it in its right hand
// (+x), and a mirrored character in its left.
TEST(ShippedModels, TheRacketsSpotIsTheHandItIsDrawnIn) {
    std::map<fs::path, bool> mirrored;
    for (const auto& [file, mc] : ComponentsOfType("ModelClips"))
        if (mc.value("model", "") == "models/character.glb" && !mc.value("layer", false))
            mirrored[file] = mc.value("mirror", false);
    int seen = 0;
    for (const auto& [file, r] : ComponentsOfType("ModelRenderer")) {
        const auto meshes = r.value("meshes", nlohmann::json::array());
        if (!mirrored.count(file) || std::find(meshes.begin(), meshes.end(), "Racket") == meshes.end()) continue;
        SCOPED_TRACE(file.filename().string());
        ASSERT_TRUE(r.contains("rest"));
        const float x = r["rest"][0].get<float>();
        EXPECT_GT(mirrored[file] ? -x : x, 0.1f) << "the racket's spot is on the empty hand's side";
        ++seen;
    }
    EXPECT_GE(seen, 2);  // the player's and the opponent's templates
}

// The spectators' clips cover every value the crowd's code gives its animators:
// "Type" 0 to 4 picks the idle, "CheeringType" and "SadType" 0, 0.5 or 1 the
// reaction to a point; a value without a rule would leave that spectator still.
TEST(ShippedModels, TheCrowdHasAClipForEveryIdleAndReactionItsSpectatorsPick) {
    const nlohmann::json visitor = nlohmann::json::parse(ReadAll(kAssets / "resources" / "Templates" / "Visitor.json"));
    std::vector<nlohmann::json> found;
    Collect(visitor, "ModelClips", found);
    ASSERT_EQ(found.size(), 1u) << "the spectator template draws from one model's clips";
    const nlohmann::json& mc = found[0];
    auto m = LoadShipped(mc.value("model", ""));
    ASSERT_TRUE(m);
    auto ruleFor = [&](const std::string& trigger, const std::string& param, bool isInt, float value) {
        for (const auto& rule : mc.value("clips", nlohmann::json::array())) {
            if (rule.value("trigger", "") != trigger) continue;
            if (rule.value(isInt ? "whenInt" : "whenFloat", "") != param) continue;
            if (std::abs(rule.value("equals", -1.f) - value) > 0.01f) continue;
            return m->FindClip(rule.value("clip", "")) != nullptr;
        }
        return false;
    };
    for (int type = 0; type < 5; ++type) EXPECT_TRUE(ruleFor("", "Type", true, static_cast<float>(type))) << type;
    for (float variant : {0.f, 0.5f, 1.f}) {
        EXPECT_TRUE(ruleFor("Cheer", "CheeringType", false, variant)) << variant;
        EXPECT_TRUE(ruleFor("Sad", "SadType", false, variant)) << variant;
    }
    // Each body the spawner may pick is in the model.
    std::vector<nlohmann::json> spawners;
    Collect(nlohmann::json::parse(ReadAll(kAssets / "scenes" / "Match.json")), "VisitorSpawner", spawners);
    ASSERT_EQ(spawners.size(), 1u);
    const nlohmann::json bodies = spawners[0].value("bodies", nlohmann::json::array());
    EXPECT_GE(bodies.size(), 2u);
    for (const auto& b : bodies) EXPECT_NE(m->FindMesh(b.get<std::string>()), nullptr) << b;
}

TEST(ShippedModels, ServeReturnAndDanceMoveTheCharactersSkeleton) {
    if (!fs::exists(kAssets / "models" / "character.glb")) GTEST_SKIP() << "no character model shipped";
    auto m = LoadShipped("models/character.glb");
    ASSERT_TRUE(m);
    for (const char* name : {"Serve", "Power serve", "Hit right", "Hit left", "Run", "Point won", "Point lost",
                             "Dance 1", "Dance 4", "Dance 7"}) {
        SCOPED_TRACE(name);
        const AnimationClip* clip = m->FindClip(name);
        ASSERT_NE(clip, nullptr);
        ASSERT_GT(clip->length, 0.f);
        // Some joint is at least 5 cm away from where it started, a quarter or half way through.
        std::vector<JointPose> start, later;
        std::vector<Matrix4> a, b;
        m->Sample(*clip, 0.f, true, start);
        m->JointGlobals(start, a);
        float most = 0.f;
        for (float share : {0.25f, 0.5f}) {
            m->Sample(*clip, clip->length * share, true, later);
            m->JointGlobals(later, b);
            for (std::size_t j = 0; j < a.size(); ++j)
                most = std::max(most, std::hypot(a[j][12] - b[j][12], a[j][13] - b[j][13], a[j][14] - b[j][14]));
        }
        EXPECT_GT(most, 0.05f);
    }
    // At rest the head is above the shoulders and the racket in a hand.
    std::vector<Matrix4> g;
    m->JointGlobals(m->RestPose(), g);
    auto y = [&](const char* joint) { return g[static_cast<std::size_t>(m->FindJoint(joint))][13]; };
    EXPECT_GT(y("head"), y("shoulder_L") + 0.05f);
    EXPECT_GT(y("head"), y("shoulder_R") + 0.05f);
    EXPECT_GT(y("shoulder_R"), y("hips"));
}

TEST(ShippedSounds, EverySoundFileDecodesIsHeardAndDoesNotClip) {
    const std::vector<fs::path> oggs = FilesIn(kAssets, ".ogg"), wavs = FilesIn(kAssets, ".wav");
    std::vector<fs::path> files = oggs;
    files.insert(files.end(), wavs.begin(), wavs.end());
    if (files.empty()) GTEST_SKIP() << "no sound files shipped";
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.filename().string());
        std::vector<std::int16_t> s;
        int rate = 0;
        std::string error;
        ASSERT_TRUE(AudioClip::Decode(ReadAll(f), s, rate, error)) << error;
        // As a scene loads in the window only the checks run: they find the same rate.
        int checked = 0;
        EXPECT_TRUE(AudioClip::Check(ReadAll(f), checked, error)) << error;
        EXPECT_EQ(checked, rate);
        ASSERT_FALSE(s.empty());
        int peak = 0;
        double sum = 0.0;
        for (std::int16_t v : s) {
            peak = std::max(peak, std::abs(static_cast<int>(v)));
            sum += static_cast<double>(v) * v;
        }
        const double rms = std::sqrt(sum / static_cast<double>(s.size())) / 32768.0;
        EXPECT_GT(rms, 0.005) << "silent";
        EXPECT_GT(peak, 1000) << "silent";
        EXPECT_LT(peak, 32767 * 0.99) << "at full scale: clipped";
        EXPECT_GE(rate, 22050);
    }
}
