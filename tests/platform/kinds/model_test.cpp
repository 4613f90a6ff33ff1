// Models from glTF binaries: the hand-made figure in tests/fixtures (its pieces,
// skeleton and clips, turned into the engine's left-handed space), posing by
// clips, and damaged files refused with one line each.
#include "platform/kinds/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/scene_context.h"

using namespace eng;

namespace {

const std::string kFixture = std::string(TENNIS_ASSETS) + "/../tests/fixtures/models/tiny_character.glb";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Point {
    float x, y, z;
};

Point Apply(const Matrix4& m, Point p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Where a vertex lands under a pose, skinned as the vertex shader skins it.
Point Skinned(const ModelVertex& v, const std::vector<Matrix4>& skin) {
    Point out{0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        if (v.weights[i] == 0.f) continue;
        Point p = Apply(skin.at(static_cast<std::size_t>(v.joints[i])), {v.px, v.py, v.pz});
        out.x += v.weights[i] * p.x;
        out.y += v.weights[i] * p.y;
        out.z += v.weights[i] * p.z;
    }
    return out;
}

// The centre of a piece under a pose.
Point Centre(const Model& m, const std::string& piece, const std::vector<JointPose>& pose) {
    std::vector<Matrix4> skin;
    m.SkinMatrices(pose, skin);
    const ModelMesh* mesh = m.FindMesh(piece);
    EXPECT_NE(mesh, nullptr) << piece;
    if (!mesh) return {0, 0, 0};
    Point sum{0, 0, 0};
    for (const ModelVertex& v : mesh->vertices) {
        Point p = Skinned(v, skin);
        sum.x += p.x, sum.y += p.y, sum.z += p.z;
    }
    const float n = static_cast<float>(mesh->vertices.size());
    return {sum.x / n, sum.y / n, sum.z / n};
}

float Distance(Point a, Point b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

std::unique_ptr<Model> Fixture() {
    std::string error;
    auto m = Model::Load(kFixture, error);
    EXPECT_NE(m, nullptr) << error;
    return m;
}

// The fixture split into its JSON and binary chunk, to damage one and put it back.
struct Glb {
    nlohmann::json doc;
    std::string bin;
    std::string Bytes() const {
        std::string text = doc.dump();
        while (text.size() % 4) text += ' ';
        auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
        std::string body = u32(static_cast<std::uint32_t>(text.size())) + u32(0x4E4F534Au) + text +
                           u32(static_cast<std::uint32_t>(bin.size())) + u32(0x004E4942u) + bin;
        return "glTF" + u32(2) + u32(static_cast<std::uint32_t>(12 + body.size())) + body;
    }
};

Glb Split(const std::string& bytes) {
    std::uint32_t jsonLength, binLength;
    std::memcpy(&jsonLength, bytes.data() + 12, 4);
    std::memcpy(&binLength, bytes.data() + 20 + jsonLength, 4);
    return {nlohmann::json::parse(bytes.substr(20, jsonLength)), bytes.substr(28 + jsonLength, binLength)};
}

// The accessor of a named mesh's first primitive attribute (or "indices").
nlohmann::json& AccessorOf(nlohmann::json& doc, const std::string& mesh, const std::string& attribute) {
    for (auto& m : doc["meshes"])
        if (m["name"] == mesh) {
            auto& prim = m["primitives"][0];
            int index = attribute == "indices" ? prim["indices"].get<int>() : prim["attributes"][attribute].get<int>();
            return doc["accessors"][static_cast<std::size_t>(index)];
        }
    throw std::runtime_error("no mesh " + mesh);
}

}  // namespace

// A model read ahead on the reading thread is the one Load gives when it reads
// the file itself: the same pieces, skeleton and clips, or the same reason.
TEST(ModelTest, AModelReadAheadIsTheOneLoadReadsItself) {
    std::ifstream in(kFixture, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ASSERT_FALSE(bytes.str().empty());
    const std::string good = bytes.str();
    const struct {
        const char* what;
        const char* file;  // "" for none
        std::string bytes;
    } cases[] = {
        {"a whole file", "a.glb", good},
        {"a file cut short", "cut.glb", good.substr(0, good.size() / 2)},
        {"no file", "", ""},
    };
    testing_support::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = *c.file ? dir.Write(c.file, c.bytes) : (dir.path() / "missing.glb").string();
        std::string direct, ahead, again;
        auto first = Model::Load(path, direct);
        Model::Prefetch(path);
        Model::Prefetch(path);  // once a path: the second changes nothing
        auto read = Model::Load(path, ahead);
        auto later = Model::Load(path, again);  // the read-ahead was taken: read here
        EXPECT_EQ(ahead, direct);
        EXPECT_EQ(again, direct);
        ASSERT_EQ(read != nullptr, first != nullptr);
        ASSERT_EQ(later != nullptr, first != nullptr);
        if (!first) {
            EXPECT_FALSE(direct.empty());
            continue;
        }
        for (const Model* m : {read.get(), later.get()}) {
            ASSERT_EQ(m->meshes().size(), first->meshes().size());
            for (std::size_t i = 0; i < m->meshes().size(); ++i) {
                EXPECT_EQ(m->meshes()[i].name, first->meshes()[i].name);
                EXPECT_EQ(m->meshes()[i].indices, first->meshes()[i].indices);
                ASSERT_EQ(m->meshes()[i].vertices.size(), first->meshes()[i].vertices.size());
                EXPECT_EQ(std::memcmp(m->meshes()[i].vertices.data(), first->meshes()[i].vertices.data(),
                                      m->meshes()[i].vertices.size() * sizeof(ModelVertex)),
                          0);
            }
            EXPECT_EQ(m->joints().size(), first->joints().size());
            EXPECT_EQ(m->clips().size(), first->clips().size());
        }
    }
}

TEST(ModelTest, FixtureHasItsPiecesSkeletonAndClips) {
    auto m = Fixture();
    ASSERT_TRUE(m);
    for (const char* piece : {"Skin", "Shirt", "Pants", "Shoes", "Skirt", "Racket", "Hat_0", "Hat_1", "Hair_0",
                              "Hair_1", "Glasses", "Eyes", "Mouth"})
        EXPECT_NE(m->FindMesh(piece), nullptr) << piece;
    // The skin's six joints, and the eyes' node that a clip moves.
    EXPECT_EQ(m->joints().size(), 7u);
    for (const char* joint : {"root", "hips", "spine", "head", "upper_arm_R", "hand_R", "Eyes"})
        EXPECT_GE(m->FindJoint(joint), 0) << joint;
    EXPECT_EQ(m->joints()[static_cast<std::size_t>(m->FindJoint("Eyes"))].parent, m->FindJoint("head"));
    // Parents come before children.
    for (std::size_t i = 0; i < m->joints().size(); ++i) EXPECT_LT(m->joints()[i].parent, static_cast<int>(i));
    EXPECT_EQ(m->joints()[static_cast<std::size_t>(m->FindJoint("hand_R"))].parent, m->FindJoint("upper_arm_R"));
    for (const char* clip : {"Idle", "Serve", "Forehand", "Dance 1", "Blink"})
        EXPECT_NE(m->FindClip(clip), nullptr) << clip;
    EXPECT_FLOAT_EQ(m->FindClip("Serve")->length, 0.6f);
    const ModelMaterial* shirt = m->FindMaterial("Shirt");
    ASSERT_NE(shirt, nullptr);
    EXPECT_NEAR(shirt->color.b, 1.f, 1e-6f);
    EXPECT_EQ(m->FindMesh("Shirt")->material, "Shirt");
    EXPECT_EQ(m->FindMesh("Hat_1")->material, "Hat");
}

TEST(ModelTest, RestPoseStandsUprightWithTheRacketInTheRightHand) {
    auto m = Fixture();
    ASSERT_TRUE(m);
    const std::vector<JointPose> rest = m->RestPose();
    const Point shoes = Centre(*m, "Shoes", rest), pants = Centre(*m, "Pants", rest), shirt = Centre(*m, "Shirt", rest);
    const Point hat = Centre(*m, "Hat_0", rest), eyes = Centre(*m, "Eyes", rest);
    EXPECT_LT(shoes.y, pants.y);
    EXPECT_LT(pants.y, shirt.y);
    EXPECT_LT(shirt.y, eyes.y);
    EXPECT_LT(eyes.y, hat.y);
    // The figure faces +z: its eyes are in front of its head's centre.
    EXPECT_GT(eyes.z, 0.1f);
    // glTF's +x is the figure's left; the engine's +x is its right, where the racket is.
    const Point racket = Centre(*m, "Racket", rest);
    EXPECT_GT(racket.x, 0.2f);
    EXPECT_NEAR(racket.y, 0.9f + 0.2f + 0.4f - 0.5f - 0.3f, 1e-4f);
    // Every triangle still winds counter-clockwise about its outward normal after the mirror.
    const ModelMesh& shoe = *m->FindMesh("Shoes");
    for (std::size_t i = 0; i < shoe.indices.size(); i += 3) {
        const ModelVertex &a = shoe.vertices[shoe.indices[i]], &b = shoe.vertices[shoe.indices[i + 1]],
                          &c = shoe.vertices[shoe.indices[i + 2]];
        const float e1[3] = {b.px - a.px, b.py - a.py, b.pz - a.pz}, e2[3] = {c.px - a.px, c.py - a.py, c.pz - a.pz};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        EXPECT_GT(n[0] * a.nx + n[1] * a.ny + n[2] * a.nz, 0.f) << "triangle " << i / 3;
    }
}

TEST(ModelTest, ClipsMoveTheSkeletonAndWhatHangsFromIt) {
    auto m = Fixture();
    ASSERT_TRUE(m);
    // A serve, a return and a dance: mid-clip the skeleton is elsewhere than at its start.
    for (const char* name : {"Serve", "Forehand", "Dance 1"}) {
        SCOPED_TRACE(name);
        const AnimationClip* clip = m->FindClip(name);
        ASSERT_NE(clip, nullptr);
        std::vector<JointPose> start, mid;
        m->Sample(*clip, 0.f, true, start);
        m->Sample(*clip, clip->length * 0.5f, true, mid);
        std::vector<Matrix4> a, b;
        m->JointGlobals(start, a);
        m->JointGlobals(mid, b);
        float most = 0.f;
        for (std::size_t j = 0; j < a.size(); ++j)
            for (int k = 0; k < 16; ++k)
                most = std::max(most, std::abs(a[j][static_cast<std::size_t>(k)] - b[j][static_cast<std::size_t>(k)]));
        EXPECT_GT(most, 0.05f);
    }
    // Mid-serve the arm is raised: the racket, hanging rigidly from the hand, is above the head.
    std::vector<JointPose> pose;
    m->Sample(*m->FindClip("Serve"), 0.3f, false, pose);
    EXPECT_GT(Centre(*m, "Racket", pose).y, Centre(*m, "Hat_0", m->RestPose()).y);
    // The racket keeps its distance from the hand it hangs from.
    std::vector<Matrix4> globals;
    m->JointGlobals(pose, globals);
    const Matrix4& hand = globals[static_cast<std::size_t>(m->FindJoint("hand_R"))];
    EXPECT_NEAR(Distance(Centre(*m, "Racket", pose), {hand[12], hand[13], hand[14]}), 0.3f, 1e-3f);
}

TEST(ModelTest, AClipMovesANodeThatIsNoJointOfTheSkin) {
    auto m = Fixture();
    ASSERT_TRUE(m);
    // The eyes close half way through a blink and stay on the face; over a serve
    // the blink leaves the serve's arm where it is.
    auto eyesHeight = [&](const std::vector<JointPose>& pose) {
        std::vector<Matrix4> skin;
        m->SkinMatrices(pose, skin);
        float lo = 1e9f, hi = -1e9f;
        for (const ModelVertex& v : m->FindMesh("Eyes")->vertices) {
            const float y = Skinned(v, skin).y;
            lo = std::min(lo, y), hi = std::max(hi, y);
        }
        return hi - lo;
    };
    const std::vector<JointPose> rest = m->RestPose();
    std::vector<JointPose> shut;
    m->Sample(*m->FindClip("Blink"), 0.1f, true, shut);
    EXPECT_NEAR(eyesHeight(rest), 0.04f, 1e-4f);
    EXPECT_NEAR(eyesHeight(shut), 0.004f, 1e-4f);
    EXPECT_NEAR(Centre(*m, "Eyes", shut).y, Centre(*m, "Eyes", rest).y, 1e-4f);
    std::vector<JointPose> serve;
    m->Sample(*m->FindClip("Serve"), 0.3f, false, serve);
    std::vector<JointPose> both = serve;
    m->SampleOver(*m->FindClip("Blink"), 0.1f, true, both);
    EXPECT_NEAR(Centre(*m, "Racket", both).y, Centre(*m, "Racket", serve).y, 1e-5f);
    EXPECT_NEAR(eyesHeight(both), 0.004f, 1e-4f);
}

TEST(ModelTest, SamplingLoopsHoldsAndSteps) {
    auto m = Fixture();
    ASSERT_TRUE(m);
    const int hips = m->FindJoint("hips");
    auto hipsY = [&](const char* clip, float t, bool loop) {
        std::vector<JointPose> p;
        m->Sample(*m->FindClip(clip), t, loop, p);
        return p[static_cast<std::size_t>(hips)].t.y;
    };
    const struct {
        const char* clip;
        float t;
        bool loop;
        float y;
    } cases[] = {
        {"Serve", 0.15f, false, 0.95f},                                    // linear, half way between 0.9 and 1.0
        {"Serve", 0.6f + 0.15f, true, 0.95f},                              // looped back into the clip
        {"Serve", 5.f, false, 0.9f},                                       // held at the last key
        {"Serve", -1.f, false, 0.9f},                                      // held at the first
        {"Dance 1", 0.39f, true, 0.9f},                                    // step: the key before, not a mix
        {"Dance 1", 0.41f, true, 1.2f},       {"Idle", 0.5f, true, 0.9f},  // a clip without the channel keeps rest
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " at " + std::to_string(c.t));
        EXPECT_NEAR(hipsY(c.clip, c.t, c.loop), c.y, 1e-4f);
    }
    std::vector<JointPose> a, b;
    m->Sample(*m->FindClip("Serve"), 0.f, false, a);
    m->Sample(*m->FindClip("Serve"), 0.3f, false, b);
    std::vector<JointPose> half = a;
    Model::Blend(half, b, 0.5f);
    EXPECT_NEAR(half[static_cast<std::size_t>(hips)].t.y, 0.95f, 1e-4f);
    std::vector<JointPose> none = a;
    Model::Blend(none, b, 0.f);
    EXPECT_FLOAT_EQ(none[static_cast<std::size_t>(hips)].t.y, a[static_cast<std::size_t>(hips)].t.y);
}

TEST(ModelTest, DamagedFilesAreRefusedWithOneLine) {
    const std::string good = ReadAll(kFixture);
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* name;
        std::function<void(Glb&)> damage;
        const char* says;
    };
    const Case cases[] = {
        {"index past the vertices",
         [](Glb& g) {
             // The shoes' indices point at a vertex the positions do not have.
             auto& idx = AccessorOf(g.doc, "Shoes", "indices");
             auto& view = g.doc["bufferViews"][idx["bufferView"].get<std::size_t>()];
             std::uint16_t big = 500;
             std::memcpy(g.bin.data() + view["byteOffset"].get<std::size_t>(), &big, 2);
         },
         "index 500"},
        {"joint past the skin",
         [](Glb& g) {
             auto& j = AccessorOf(g.doc, "Shirt", "JOINTS_0");
             auto& view = g.doc["bufferViews"][j["bufferView"].get<std::size_t>()];
             g.bin[view["byteOffset"].get<std::size_t>()] = 9;
         },
         "names joint 9"},
        {"accessor past its view", [](Glb& g) { AccessorOf(g.doc, "Pants", "POSITION")["count"] = 100000; },
         "runs past"},
        {"view past its buffer", [](Glb& g) { g.doc["bufferViews"][0]["byteLength"] = 1 << 30; }, "past the end"},
        {"no such accessor", [](Glb& g) { g.doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 9999; }, ""},
        {"node loop",
         [](Glb& g) {
             auto& nodes = g.doc["nodes"];
             nodes[nodes.size() - 1]["children"].push_back(nodes.size() - 1);
         },
         ""},
        {"positions as integers", [](Glb& g) { AccessorOf(g.doc, "Skin", "POSITION")["componentType"] = 5123; },
         "positions"},
        {"falling key times",
         [](Glb& g) {
             auto& s = g.doc["animations"][1]["samplers"][0];
             auto& view = g.doc["bufferViews"]
                               [g.doc["accessors"][s["input"].get<std::size_t>()]["bufferView"].get<std::size_t>()];
             float late = 9.f;
             std::memcpy(g.bin.data() + view["byteOffset"].get<std::size_t>(), &late, 4);
         },
         "key times must rise"},
        {"external buffer",
         [](Glb& g) {
             g.doc["buffers"].push_back({{"byteLength", 4}, {"uri", "../../secret.bin"}});
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Glb g = Split(good);
        c.damage(g);
        std::string error;
        auto m = Model::FromBytes(g.Bytes(), error);
        EXPECT_EQ(m, nullptr);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // Cut short anywhere, or not a glTF file at all.
    for (std::size_t cut :
         {std::size_t{0}, std::size_t{11}, std::size_t{19}, std::size_t{200}, good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(cut);
        std::string error;
        EXPECT_EQ(Model::FromBytes(good.substr(0, cut), error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_EQ(Model::FromBytes("RIFF....WAVEfmt ", error), nullptr);
    EXPECT_EQ(error, "not a glTF binary file");
    // JSON nested past the reader's limit is refused before it is parsed.
    Glb deep = Split(good);
    nlohmann::json nest = 1;
    for (int i = 0; i < 200; ++i) nest = nlohmann::json::array({nest});
    deep.doc["extras"] = nest;
    EXPECT_EQ(Model::FromBytes(deep.Bytes(), error), nullptr);
    EXPECT_NE(error.find("deeper"), std::string::npos) << error;
    // Undamaged, the same round trip loads.
    EXPECT_NE(Model::FromBytes(Split(good).Bytes(), error), nullptr) << error;
}
