// Characters drawn from baked poses (ModelClips "baked": the crowd). Every clip
// of the model is sampled once, on first use, into a float texture of skinning
// matrices, one row a pose at kRowsPerSecond; each frame a copy only picks its
// row from the clip its animator shows, and all copies of a piece go out in one
// instanced draw. A hundred spectators then cost a dozen draws and no pose
// sampling, where posing each would cost a sampled clip and six draws apiece.
#include <algorithm>
#include <cmath>

#include <glm/gtc/type_ptr.hpp>

#include "platform/backend/desktop/gl_program.h"
#include "platform/backend/desktop/lit_vertex.h"
#include "platform/backend/desktop/skinned_meshes.h"
#include "platform/backend/desktop/view_plan.h"
#include "platform/base/log.h"
#include "platform/kinds/animator.h"

namespace eng::desktop {
namespace {

// Poses a second in the texture: a crowd seen across the court moves smoothly
// enough at this, and rows are cheap (a few kilobytes each).
constexpr float kRowsPerSecond = 30.f;

// Lit and fogged per vertex like the other meshes (lit_vertex.*); each joint's
// matrix is three texels of its row.
const char* kBakedVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aJoints;
layout(location = 3) in vec4 aWeights;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iColor;
layout(location = 9) in vec3 iEmission;
layout(location = 10) in float iRow;
uniform sampler2D uPoses;
uniform mat4 uViewProj;
out vec4 vColor;
mat4 Joint(float joint) {
    int x = int(joint) * 3, y = int(iRow);
    vec4 r0 = texelFetch(uPoses, ivec2(x, y), 0);
    vec4 r1 = texelFetch(uPoses, ivec2(x + 1, y), 0);
    vec4 r2 = texelFetch(uPoses, ivec2(x + 2, y), 0);
    return mat4(vec4(r0.x, r1.x, r2.x, 0.0), vec4(r0.y, r1.y, r2.y, 0.0), vec4(r0.z, r1.z, r2.z, 0.0),
                vec4(r0.w, r1.w, r2.w, 1.0));
}
void main() {
#if FOUR_JOINTS
    mat4 skin = aWeights.x * Joint(aJoints.x) + aWeights.y * Joint(aJoints.y) + aWeights.z * Joint(aJoints.z) +
                aWeights.w * Joint(aJoints.w);
#else
    mat4 skin = aWeights.x * Joint(aJoints.x) + aWeights.y * Joint(aJoints.y);
#endif
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * (skin * vec4(aPos, 1.0));
    vec3 n = normalize(mat3(model) * (mat3(skin) * aNormal));
    vec3 lit = Lit(iColor.rgb, n);
    float fog = FogSeen(world.xyz);
    vColor = vec4(mix(uFogColor, lit + iEmission, fog), iColor.a);
    gl_Position = uViewProj * world;
}
)";

// A copy's own phase in its looping clips, 0..1, from its object alone (the
// window draws it; the game's random sequence is left alone).
float PhaseOf(std::uint64_t key) {
    std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0x1000000u);
}

// Per mesh of the model: a sphere round where its vertices go in any of the
// poses (skinning matrices by joint), for leaving out copies the camera cannot see.
std::vector<glm::vec4> ReachOf(const Model& model, const std::vector<std::vector<Matrix4>>& poses) {
    std::vector<glm::vec4> reach;
    for (const ModelMesh& mesh : model.meshes()) {
        glm::vec3 lo(INFINITY), hi(-INFINITY);
        for (const std::vector<Matrix4>& pose : poses)
            for (const ModelVertex& v : mesh.vertices) {
                glm::vec4 p(0.f);
                for (int k = 0; k < 4; ++k) {
                    // (A joint number out of range weighs nothing, as a damaged file's might.)
                    const float joint = v.joints[k];
                    if (v.weights[k] == 0.f || !(joint >= 0.f && joint < static_cast<float>(pose.size()))) continue;
                    const Matrix4& m = pose[static_cast<std::size_t>(joint)];
                    p += v.weights[k] * (glm::make_mat4(m.data()) * glm::vec4(v.px, v.py, v.pz, 1.f));
                }
                lo = glm::min(lo, glm::vec3(p));
                hi = glm::max(hi, glm::vec3(p));
            }
        if (!(lo.x <= hi.x)) lo = hi = glm::vec3(0.f);
        reach.emplace_back(0.5f * (lo + hi), 0.5f * glm::length(hi - lo));
    }
    return reach;
}

}  // namespace

bool SkinnedMeshes::InitBaked(std::string&) {
    glGenBuffers(1, &bakedInstances_);
    return true;
}

// Built when a frame first needs it: a scene without a crowd never waits for
// these at its start (a software rasteriser compiles each for a while).
GLuint SkinnedMeshes::BakedProgram(int four, int fog) {
    GLuint& p = bakedPrograms_[four][fog];
    if (p || bakedProgramBad_[four][fog]) return p;
    const std::string vs = LitVertexShader("#version 330 core\n#define FOG_MODE " + std::to_string(fog) +
                                               "\n#define FOUR_JOINTS " + std::to_string(four) + "\n",
                                           kBakedVS);
    std::string error;
    p = BuildProgram(vs.c_str(), kColourFS, error);
    bakedProgramBad_[four][fog] = p == 0;
    if (!p) Log::Error("baked crowd shader not built, the crowd is left out: " + error);
    return p;
}

void SkinnedMeshes::ForgetBaked() {
    for (auto& [path, b] : baked_) {
        glDeleteTextures(1, &b.poses);
        for (GLuint vao : b.vaos) glDeleteVertexArrays(1, &vao);
    }
    baked_.clear();
    for (auto& row : bakedPrograms_)
        for (GLuint p : row) glDeleteProgram(p);
    glDeleteBuffers(1, &bakedInstances_);
}

SkinnedMeshes::Baked* SkinnedMeshes::BakedOf(const std::string& path, Loaded& l) {
    if (auto it = baked_.find(path); it != baked_.end()) return it->second.poses ? &it->second : nullptr;
    Baked& b = baked_[path];
    const Model& model = *l.model;
    // Row 0 is the rest pose, for a copy whose clip the model lacks.
    std::vector<std::vector<Matrix4>> rows{l.rest};
    std::vector<JointPose> pose;
    for (const AnimationClip& clip : model.clips()) {
        BakedClip bc;
        bc.first = static_cast<int>(rows.size());
        bc.length = clip.length;
        bc.frames = std::max(1, static_cast<int>(std::ceil(clip.length * kRowsPerSecond)));
        for (int k = 0; k <= bc.frames; ++k) {
            model.Sample(clip, clip.length * static_cast<float>(k) / static_cast<float>(bc.frames), false, pose);
            model.SkinMatrices(pose, rows.emplace_back());
        }
        b.clips[clip.name] = bc;
    }
    b.twoJoints = std::all_of(model.meshes().begin(), model.meshes().end(), [](const ModelMesh& m) {
        return std::all_of(m.vertices.begin(), m.vertices.end(),
                           [](const ModelVertex& v) { return v.weights[2] == 0.f && v.weights[3] == 0.f; });
    });
    const std::size_t joints = l.rest.size();
    b.reach = ReachOf(model, rows);
    b.width = static_cast<int>(joints * 3);
    std::vector<float> texels;
    texels.reserve(rows.size() * joints * 12);
    for (const std::vector<Matrix4>& row : rows)
        for (std::size_t j = 0; j < joints; ++j) {
            const Matrix4& m = j < row.size() ? row[j] : l.rest[j];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) texels.push_back(m[static_cast<std::size_t>(c * 4 + r)]);
        }
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    if (static_cast<GLint>(rows.size()) > most || b.width > most) {
        Log::Warning("model \"" + path + "\": too many baked poses for a texture, its copies are not drawn");
        return nullptr;
    }
    glGenTextures(1, &b.poses);
    glBindTexture(GL_TEXTURE_2D, b.poses);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, b.width, static_cast<GLsizei>(rows.size()), 0, GL_RGBA, GL_FLOAT,
                 texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Each piece's vertices with the copies' attributes beside them.
    for (const GpuPiece& g : l.pieces) {
        GLuint vao = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        ModelVertexAttributes();
        for (GLuint a = 4; a <= 10; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        b.vaos.push_back(vao);
    }
    glBindVertexArray(0);
    return &b;
}

void SkinnedMeshes::PoseBaked(const ModelClips& mc, Loaded& l, float scaledDt, float realDt) {
    Baked* b = BakedOf(mc.model, l);
    if (!b) return;
    const std::uint64_t key = KeyOf(mc.gameObject());
    BakedCharacter& c = bakedCharacters_[key];
    c.seen = true;
    c.row = 0.f;
    const Animator* a = mc.gameObject().GetComponent<Animator>();
    if (!a || !a->IsActiveAndEnabled() || !a->controller) return;
    const float speed = std::isfinite(a->speed) ? std::max(a->speed, 0.f) : 1.f;
    c.player.Update(*a, mc, *l.model, (a->unscaledTime ? realDt : scaledDt) * speed);
    auto clip = b->clips.find(c.player.current());
    if (clip == b->clips.end() || !(clip->second.length > 0.f)) return;
    const BakedClip& bc = clip->second;
    float t = c.player.time();
    // Loops from a phase of the copy's own, so the stands never move as one.
    if (!c.player.once()) t = std::fmod(std::max(t, 0.f) + PhaseOf(key) * bc.length, bc.length);
    const float along = std::clamp(t / bc.length, 0.f, 1.f);
    c.row = static_cast<float>(bc.first + static_cast<int>(std::lround(along * static_cast<float>(bc.frames))));
}

void SkinnedMeshes::AddBaked(const ModelRenderer& r, const ModelClips& mc, Loaded& l, const glm::mat4& m) {
    auto it = baked_.find(mc.model);
    if (it == baked_.end() || !it->second.poses) return;
    const Baked& b = it->second;
    float row = 0.f;
    if (auto c = bakedCharacters_.find(KeyOf(mc.gameObject())); c != bakedCharacters_.end()) row = c->second.row;
    const std::vector<ModelMesh>& meshes = l.model->meshes();
    const std::vector<Material*> slots = r.sharedMaterials();
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        std::size_t slot = 0;
        if (!r.meshes.empty()) {
            auto named = std::find(r.meshes.begin(), r.meshes.end(), meshes[i].name);
            if (named == r.meshes.end()) continue;
            // A piece of several materials takes one slot for each, in its order:
            // a spectator's body is its pants, shirt, skin and shoes.
            std::size_t ordinal = 0;
            for (std::size_t k = i; k > 0 && meshes[k - 1].name == meshes[i].name; --k) ++ordinal;
            slot = static_cast<std::size_t>(named - r.meshes.begin()) + ordinal;
        }
        const Material* mat = !r.meshes.empty() && slot < slots.size() ? slots[slot] : nullptr;
        const Color col = mat ? mat->color : meshes[i].color;
        BakedCopy copy{};
        std::copy_n(glm::value_ptr(m), 16, copy.model);
        copy.color[0] = col.r;
        copy.color[1] = col.g;
        copy.color[2] = col.b;
        copy.color[3] = col.a;
        if (mat && mat->emission) {
            copy.emission[0] = mat->emissionColor.r;
            copy.emission[1] = mat->emissionColor.g;
            copy.emission[2] = mat->emissionColor.b;
        }
        copy.row = row;
        auto g = std::find_if(bakedGroups_.begin(), bakedGroups_.end(),
                              [&](const BakedGroup& x) { return x.loaded == &l && x.piece == i; });
        if (g == bakedGroups_.end()) g = bakedGroups_.insert(bakedGroups_.end(), BakedGroup{&l, &b, i, {}});
        g->copies.push_back(copy);
        ++bakedCopies_;
    }
}

int SkinnedMeshes::DrawBaked(const View& v) {
    if (bakedCopies_ == 0) return 0;
    // Only the copies this camera can see: most of a full stand lies above a
    // landscape window, and every vertex of a copy is skinned whether it shows or not.
    bakedUpload_.clear();
    bakedShown_.clear();
    for (const BakedGroup& g : bakedGroups_) {
        const glm::vec4 reach = g.piece < g.baked->reach.size() ? g.baked->reach[g.piece] : glm::vec4(0.f);
        // The copies in view at each detail (model_detail.h), the whole ones first.
        bakedLevels_.clear();
        std::array<GLsizei, 1 + kLowerDetails>& shown = bakedShown_.emplace_back();
        shown.fill(0);
        for (const BakedCopy& c : g.copies) {
            const glm::mat4 m = glm::make_mat4(c.model);
            const float scale = LargestScale(m);
            if (SphereOutside(v.planes, glm::vec3(m * glm::vec4(glm::vec3(reach), 1.f)), reach.w * scale)) continue;
            const std::size_t level = DetailOf(*g.loaded, m, scale, v);
            bakedLevels_.emplace_back(level, &c);
            ++shown[level];
        }
        std::stable_sort(bakedLevels_.begin(), bakedLevels_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [level, c] : bakedLevels_) bakedUpload_.push_back(*c);
    }
    if (bakedUpload_.empty()) return 0;
    GLuint current = 0;
    auto use = [&](const Baked& b) -> bool {
        const GLuint p = BakedProgram(b.twoJoints ? 0 : 1, std::clamp(v.fogMode, 0, 3));
        if (p == current) return p != 0;
        current = p;
        UseView(p, v);
        glUniform1i(glGetUniformLocation(p, "uPoses"), 0);
        return p != 0;
    };
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, bakedInstances_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bakedUpload_.size() * sizeof(BakedCopy)), bakedUpload_.data(),
                 GL_STREAM_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(BakedCopy));
    int draws = 0;
    std::size_t first = 0;
    const Baked* bound = nullptr;
    for (std::size_t k = 0; k < bakedGroups_.size(); ++k) {
        const BakedGroup& g = bakedGroups_[k];
        const GpuPiece& piece = g.loaded->pieces[g.piece];
        for (std::size_t level = 0, next = 0; level <= kLowerDetails; level = next) {
            // The copies of details drawn alike (a piece too small to thin) go out together.
            GLsizei count = 0;
            for (next = level; next <= kLowerDetails && piece.detail[next].first == piece.detail[level].first; ++next)
                count += bakedShown_[k][next];
            if (piece.indexCount > 0 && count > 0 && use(*g.baked)) {
                if (g.baked != bound) glBindTexture(GL_TEXTURE_2D, g.baked->poses);
                bound = g.baked;
                glBindVertexArray(g.baked->vaos[g.piece]);
                auto at = [&](std::size_t floats) {
                    return reinterpret_cast<void*>(first * sizeof(BakedCopy) + floats * sizeof(float));
                };
                for (GLuint c = 0; c < 4; ++c) glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride, at(c * 4));
                glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride, at(16));
                glVertexAttribPointer(9, 3, GL_FLOAT, GL_FALSE, stride, at(20));
                glVertexAttribPointer(10, 1, GL_FLOAT, GL_FALSE, stride, at(23));
                piece.Draw(level, count);
                ++draws;
            }
            first += static_cast<std::size_t>(count);
        }
    }
    glBindVertexArray(0);
    return draws;
}

}  // namespace eng::desktop
