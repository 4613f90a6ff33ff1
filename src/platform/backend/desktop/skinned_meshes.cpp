/*
 * Loads each model once into GPU buffers with lower details for small sizes on screen, works out
 * every character's joint matrices on the CPU, and blends them per vertex in the shader. Init
 * comes first, then Collect once a frame, then Draw, which reads what Collect left behind. Collect
 * poses characters before it gathers renderers, because each gathered item points at the finished
 * matrices in the character map and at the model's buffers. Those pointers hold until the next
 * Collect, which empties the list before it drops any character. Baked characters branch off to
 * PoseBaked, AddBaked and DrawBaked.
 */
#include "platform/backend/desktop/skinned_meshes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <glm/gtc/type_ptr.hpp>

#include "platform/backend/desktop/gl_program.h"
#include "platform/backend/desktop/lit_vertex.h"
#include "platform/backend/desktop/view_plan.h"
#include "platform/base/log.h"
#include "platform/kinds/animator.h"

namespace eng::desktop {
namespace {

// Up to four joints a vertex; the joint matrices come as one uniform array.
// Lighting and fog as the primitive meshes have them, per vertex.
const char* kSkinnedVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aJoints;
layout(location = 3) in vec4 aWeights;
uniform mat4 uJoints[MAX_JOINTS];
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProj;
uniform vec4 uColor;
uniform vec3 uEmission;
out vec4 vColor;
void main() {
    mat4 skin = aWeights.x * uJoints[int(aJoints.x)] + aWeights.y * uJoints[int(aJoints.y)] +
                aWeights.z * uJoints[int(aJoints.z)] + aWeights.w * uJoints[int(aJoints.w)];
    vec4 world = uModel * (skin * vec4(aPos, 1.0));
    vec3 n = normalize(uNormalMatrix * (mat3(skin) * aNormal));
    vec3 lit = Lit(uColor.rgb, n);
    float fog = FogSeen(world.xyz);
    vColor = vec4(mix(uFogColor, lit + uEmission, fog), uColor.a);
    gl_Position = uViewProj * world;
}
)";

// The clips for the same model nearest at or above an object (from its parent
// on, with `above`); nullptr when there are none or the nearest is disabled.
const ModelClips* ClipsAt(const Transform* t, const std::string& model) {
    // Clips for a different model are passed over, so a prop with its own clips does not cut an
    // object off from the character above it.
    for (; t; t = t->parent())
        if (const ModelClips* c = t->gameObject().GetComponent<ModelClips>(); c && c->model == model)
            return c->enabled() ? c : nullptr;
    return nullptr;
}

// The clips a layer plays over, and where the character is drawn from: the
// first ModelClips above that is not a layer.
const ModelClips* BaseOf(const ModelClips* mc) {
    while (mc && mc->layer) mc = ClipsAt(mc->transform().parent(), mc->model);
    // Null when a layer has no enabled clips for its model above it. Each step starts at the
    // parent, so a layer cannot find itself and the walk ends at the root.
    return mc;
}

}  // namespace

// The GL context must still be current here. Names left at 0 by an Init that failed or never ran
// are ignored by the delete calls.
SkinnedMeshes::~SkinnedMeshes() {
    ForgetBaked();
    for (auto& [path, loaded] : models_)
        for (GpuPiece& p : loaded.pieces) {
            glDeleteVertexArrays(1, &p.vao);
            glDeleteBuffers(1, &p.vbo);
            glDeleteBuffers(1, &p.ebo);
        }
    for (GLuint p : programs_) glDeleteProgram(p);
}

bool SkinnedMeshes::Init(const std::string& assetRoot, std::string& error) {
    assetRoot_ = assetRoot;
    // The index is the fog mode itself, so Draw picks its program straight from View::fogMode.
    for (int fog = 0; fog < 4; ++fog) {
        // The version line has to lead the source. Lit, FogSeen and uFogColor are used but not
        // declared in kSkinnedVS, so LitVertexShader must supply them. MAX_JOINTS sizes the
        // uniform array and must match the limit Draw uploads by.
        const std::string vs = LitVertexShader("#version 330 core\n#define FOG_MODE " + std::to_string(fog) +
                                                   "\n#define MAX_JOINTS " + std::to_string(Model::kMaxJoints) + "\n",
                                               kSkinnedVS);
        programs_[fog] = BuildProgram(vs.c_str(), kColourFS, error);
        if (!programs_[fog]) {
            error = "skinned meshes: " + error;
            return false;
        }
    }
    return InitBaked(error);
}

SkinnedMeshes::Loaded* SkinnedMeshes::Get(const std::string& path) {
    // An entry without a model is an earlier failure: it gives nullptr again without another read
    // or another warning.
    if (auto it = models_.find(path); it != models_.end()) return it->second.model ? &it->second : nullptr;
    // The entry is made before loading, so a failure is remembered too. References into an
    // unordered_map survive later insertions, which lets items and callers keep the returned
    // pointer.
    Loaded& l = models_[path];
    std::string error;
    l.model = Model::Load((std::filesystem::path(assetRoot_) / path).string(), error);
    if (!l.model) {
        Log::Warning("model \"" + path + "\" not loaded (" + error + "): not drawn");
        return nullptr;
    }
    const ModelExtent extent = ExtentOf(*l.model);
    l.size = extent.size;
    l.centre = {extent.centre[0], extent.centre[1], extent.centre[2]};
    const std::vector<ModelMesh>& meshes = l.model->meshes();
    // A piece of several materials is one mesh a material, named alike and side by
    // side: they are thinned together, so no seam opens between them.
    std::vector<std::vector<std::uint32_t>> indices(meshes.size());
    // Copies, because the lower details' triangles are appended behind each mesh's own and all of
    // them share one vertex buffer.
    for (std::size_t i = 0; i < meshes.size(); ++i) indices[i] = meshes[i].indices;
    std::vector<std::array<GpuPiece::Span, 1 + kLowerDetails>> spans(meshes.size());
    // Each round takes a run of neighbours with equal names: A, A, B gives the runs 0 to 2 and 2
    // to 3, the end not included.
    for (std::size_t i = 0, end = 0; i < meshes.size(); i = end) {
        std::vector<const ModelMesh*> parts;
        for (end = i; end < meshes.size() && meshes[end].name == meshes[i].name; ++end) parts.push_back(&meshes[end]);
        for (std::size_t p = i; p < end; ++p) spans[p][0] = {0, static_cast<GLsizei>(meshes[p].indices.size())};
        for (std::size_t level = 1; level <= kLowerDetails; ++level) {
            const std::vector<std::vector<std::uint32_t>> lower =
                LowerDetail(parts, l.size, kDetailBelowPixels[level - 1]);
            for (std::size_t p = i; p < end; ++p) {
                const std::vector<std::uint32_t>& mine = lower[p - i];
                GpuPiece::Span& span = spans[p][level];
                // Starts as a repeat of the level before, and stays so when thinning gave nothing
                // or saved nothing. With 3000 whole indices and 900 at level 1, the span is first
                // 3000, count 900. A level 2 of 300 then starts at 3900, while one of 900 repeats
                // level 1's span.
                span = spans[p][level - 1];
                if (mine.empty() || static_cast<GLsizei>(mine.size()) >= span.count) continue;
                span = {static_cast<GLsizei>(indices[p].size()), static_cast<GLsizei>(mine.size())};
                indices[p].insert(indices[p].end(), mine.begin(), mine.end());
            }
        }
    }
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const ModelMesh& m = meshes[i];
        GpuPiece& g = l.pieces.emplace_back();
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
        // The vertex array must be bound before the buffers: it records the index buffer's
        // binding, and the attribute calls below record whichever vertex buffer is bound at that
        // moment.
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(ModelVertex)),
                     m.vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices[i].size() * sizeof(std::uint32_t)),
                     indices[i].data(), GL_STATIC_DRAW);
        ModelVertexAttributes();
        g.indexCount = static_cast<GLsizei>(m.indices.size());
        g.detail = spans[i];
    }
    // Unbound so that a later index buffer binding elsewhere cannot change the last piece's vertex
    // array.
    glBindVertexArray(0);
    // What a renderer is drawn with when no posed character is found for it.
    l.model->SkinMatrices(l.model->RestPose(), l.rest);
    return &l;
}

void SkinnedMeshes::Pose(const ModelClips& mc, Loaded& l, const std::vector<JointPose>* base, float scaledDt,
                         float realDt) {
    // Made on first sight and kept between frames, so the player carries on where it was.
    // Inserting may rehash the map, but `base`, which points into another entry, stays valid.
    Character& c = characters_[KeyOf(mc.gameObject())];
    c.seen = true;
    if (const Animator* a = mc.gameObject().GetComponent<Animator>(); a && a->IsActiveAndEnabled() && a->controller) {
        // A negative speed stands still rather than playing backwards, and one that is not finite
        // counts as 1.
        const float speed = std::isfinite(a->speed) ? std::max(a->speed, 0.f) : 1.f;
        c.player.Update(*a, mc, *l.model, (a->unscaledTime ? realDt : scaledDt) * speed);
        c.player.Pose(*l.model, c.pose, base);
    } else {
        // With no active animator the player is not moved on. A layer then simply takes the pose
        // of the character below it.
        c.pose = base ? *base : l.model->RestPose();
    }
    l.model->SkinMatrices(c.pose, c.skin);
}

void SkinnedMeshes::Collect(Engine& engine, const WorldOf& world, float scaledDt, float realDt) {
    items_.clear();
    bakedGroups_.clear();
    bakedCopies_ = 0;
    // A bad time step becomes a frame in which nothing advances, so it cannot spoil the players'
    // clocks, which outlast the frame.
    if (!std::isfinite(scaledDt) || scaledDt < 0.f) scaledDt = 0.f;
    if (!std::isfinite(realDt) || realDt < 0.f) realDt = 0.f;
    // Cleared before posing: afterwards the flag means posed this frame, and whatever still lacks
    // it is dropped.
    for (auto& [key, c] : characters_) c.seen = false;
    for (auto& [key, c] : bakedCharacters_) c.seen = false;
    // (Layers find the pose of the character below them by `seen`.)
    // Each character's clips move on once a frame, on its animator's clock; then
    // the layers over them.
    for (bool layers : {false, true})
        engine.ForEachObjectOfType<ModelClips>([&](ModelClips* mc) {
            if (!mc->enabled() || mc->model.empty() || mc->layer != layers) return true;
            Loaded* l = Get(mc->model);
            if (!l) return true;
            // Baked clips are posed in the first round only; a baked layer is passed over.
            if (mc->baked) {
                if (!layers) PoseBaked(*mc, *l, scaledDt, realDt);
                return true;
            }
            // Only a pose made this frame will do as a base. The search starts at the parent,
            // since at its own object the layer would find itself.
            const std::vector<JointPose>* base = nullptr;
            if (layers)
                if (const ModelClips* under = ClipsAt(mc->transform().parent(), mc->model))
                    if (auto it = characters_.find(KeyOf(under->gameObject()));
                        it != characters_.end() && it->second.seen)
                        base = &it->second.pose;
            Pose(*mc, *l, base, scaledDt, realDt);
            return true;
        });
    // This has to come before the renderers are gathered. Erasing later would leave items pointing
    // at freed matrices, and the lookup below does not check `seen`, so it relies on stale
    // characters being gone. A character that comes back later starts with a new player.
    for (auto it = characters_.begin(); it != characters_.end();)
        it = it->second.seen ? std::next(it) : characters_.erase(it);
    for (auto it = bakedCharacters_.begin(); it != bakedCharacters_.end();)
        it = it->second.seen ? std::next(it) : bakedCharacters_.erase(it);

    engine.ForEachObjectOfType<ModelRenderer>([&](ModelRenderer* r) {
        if (!r->enabled() || r->model.empty()) return true;
        glm::mat4 m;
        // For an object under a character's clips this call only decides whether it is hidden: the
        // matrix is replaced by the character's below.
        if (!world(r->transform(), m, true)) return true;
        Loaded* l = Get(r->model);
        if (!l) return true;
        const std::vector<Matrix4>* joints = &l->rest;
        if (const ModelClips* mc = ClipsAt(&r->transform(), r->model)) {
            if (auto c = characters_.find(KeyOf(mc->gameObject())); c != characters_.end()) joints = &c->second.skin;
            // In the character's space, moved as far as the object is from its rest place.
            const ModelClips* space = BaseOf(mc);
            // A layer without an enabled base has no place to be drawn from, so the object is left
            // out.
            if (!space) return true;
            glm::mat4 character, parent(1.f);
            if (!world(space->transform(), character, false)) return true;
            // Negating the x column mirrors the character left to right, and it also turns the
            // determinant's sign, which `mirrored` picks up further down.
            if (space->mirror) character[0] = -character[0];
            if (const Transform* p = r->transform().parent()) world(*p, parent, true);
            // The offset is in the parent's space, so only the parent's rotation and scale apply
            // to it. A rest height of 2 and a present height of 3 give an offset of 1, which a
            // parent scaled by 2 turns into 2 units in the world.
            const Vector3 d = r->transform().localPosition() - r->rest;
            const glm::vec3 moved = glm::mat3(parent) * glm::vec3(d.x, d.y, d.z);
            m = character;
            m[3] += glm::vec4(moved, 0.f);
            if (space->baked) {
                AddBaked(*r, *space, *l, m);
                return true;
            }
        }
        // The inverse transpose keeps normals square to the surface under uneven scale: a scale of
        // 2, 1, 1 gives 0.5, 1, 1. A scale of zero on an axis has no inverse, so the check below
        // falls back to the identity.
        glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(m)));
        if (!std::all_of(glm::value_ptr(normal), glm::value_ptr(normal) + 9, [](float f) { return std::isfinite(f); }))
            normal = glm::mat3(1.f);
        // An odd number of negative scales turns the triangles' winding round; two of them cancel
        // out.
        const bool mirrored = glm::determinant(glm::mat3(m)) < 0.f;
        const std::vector<ModelMesh>& meshes = l->model->meshes();
        const std::vector<Material*> slots = r->sharedMaterials();
        for (std::size_t i = 0; i < meshes.size(); ++i) {
            std::size_t slot = 0;
            // An empty list draws every piece in its own colour. Otherwise the position of the
            // name is also the material slot: with Body and Hat listed, the piece Hat takes slot
            // 1. Pieces that share a name share the slot.
            if (!r->meshes.empty()) {
                auto named = std::find(r->meshes.begin(), r->meshes.end(), meshes[i].name);
                if (named == r->meshes.end()) continue;
                slot = static_cast<std::size_t>(named - r->meshes.begin());
            }
            // The slot's material, or the piece's own colour when the slot has none.
            const Material* mat = !r->meshes.empty() && slot < slots.size() ? slots[slot] : nullptr;
            const Color col = mat ? mat->color : meshes[i].color;
            glm::vec3 glow(0.f);
            if (mat && mat->emission) glow = {mat->emissionColor.r, mat->emissionColor.g, mat->emissionColor.b};
            items_.push_back({&l->pieces[i], l, m, normal, {col.r, col.g, col.b, col.a}, glow, joints, mirrored});
        }
        return true;
    });
}

std::size_t SkinnedMeshes::DetailOf(const Loaded& l, const glm::mat4& m, float scale, const View& v) {
    // Measured to the middle of the model, not its origin, which may lie well away from what is
    // seen. A model 2 units tall at scale 1.5 is judged as 3 units tall.
    const glm::vec3 centre(m * glm::vec4(l.centre, 1.f));
    return DetailFor(l.size * scale, glm::length(centre - v.cameraPosition), v.focalPixels);
}

void SkinnedMeshes::GpuPiece::Draw(std::size_t level, GLsizei copies) const {
    // A level past the last one uses the coarsest. The caller must have bound the piece's vertex
    // array.
    const Span& s = detail[std::min(level, kLowerDetails)];
    // GL takes this as a byte offset into the bound index buffer, not a pointer to memory: first
    // index 3000 is byte 12000.
    const void* at = reinterpret_cast<const void*>(static_cast<std::size_t>(s.first) * sizeof(std::uint32_t));
    if (copies > 0)
        glDrawElementsInstanced(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, at, copies);
    else
        glDrawElements(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, at);
}

const char* const SkinnedMeshes::kColourFS = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

void SkinnedMeshes::ModelVertexAttributes() {
    const auto stride = static_cast<GLsizei>(sizeof(ModelVertex));
    auto attribute = [&](GLuint at, GLint size, std::size_t offset) {
        glEnableVertexAttribArray(at);
        glVertexAttribPointer(at, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
    };
    // The locations must match the layout lines in kSkinnedVS. Joint numbers travel as floats too,
    // and the shader turns them back into integers.
    attribute(0, 3, offsetof(ModelVertex, px));
    attribute(1, 3, offsetof(ModelVertex, nx));
    attribute(2, 4, offsetof(ModelVertex, joints));
    attribute(3, 4, offsetof(ModelVertex, weights));
}

void SkinnedMeshes::UseView(GLuint p, const View& v) {
    // Must come first, as glUniform calls write to the current program. A uniform that a variant
    // does not use has location -1, which GL ignores, so one list serves all fog modes.
    glUseProgram(p);
    glUniformMatrix4fv(glGetUniformLocation(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(v.viewProj));
    glUniform3fv(glGetUniformLocation(p, "uLightDir"), 1, glm::value_ptr(v.lightDir));
    glUniform3fv(glGetUniformLocation(p, "uLightColor"), 1, glm::value_ptr(v.lightColor));
    glUniform3fv(glGetUniformLocation(p, "uAmbient"), 1, glm::value_ptr(v.ambient));
    glUniform3fv(glGetUniformLocation(p, "uCamPos"), 1, glm::value_ptr(v.cameraPosition));
    glUniform3fv(glGetUniformLocation(p, "uFogColor"), 1, glm::value_ptr(v.fogColor));
    glUniform3fv(glGetUniformLocation(p, "uFogParams"), 1, glm::value_ptr(v.fogParams));
}

int SkinnedMeshes::Draw(const View& v) {
    // Baked copies go first; UseView afterwards makes this path's own program current whatever
    // they left bound.
    const int baked = DrawBaked(v);
    if (items_.empty()) return baked;
    const GLuint p = programs_[std::clamp(v.fogMode, 0, 3)];
    UseView(p, v);
    const GLint model = glGetUniformLocation(p, "uModel"), normal = glGetUniformLocation(p, "uNormalMatrix"),
                color = glGetUniformLocation(p, "uColor"), emission = glGetUniformLocation(p, "uEmission"),
                joints = glGetUniformLocation(p, "uJoints");
    // Pieces of one character follow each other and share one matrix array, so comparing the
    // pointer saves uploading it again for each piece.
    const std::vector<Matrix4>* uploaded = nullptr;
    int draws = 0;
    // Assumes front faces are clockwise on entry. The state changes only where mirrored and plain
    // items meet.
    bool flipped = false;
    for (const Item& it : items_) {
        if (it.piece->indexCount == 0) continue;
        // Small on the screen: a lower detail.
        const std::size_t level = DetailOf(*it.loaded, it.model, LargestScale(it.model), v);
        // The renderer winds front faces clockwise (see its flip into GL's eye space).
        if (it.mirrored != flipped) glFrontFace(it.mirrored ? GL_CCW : GL_CW);
        flipped = it.mirrored;
        if (it.joints != uploaded) {
            // The shader's array holds kMaxJoints matrices, so no more than that are sent. They go
            // untransposed, which needs Matrix4 to store its columns one after another.
            const auto n = static_cast<GLsizei>(std::min<std::size_t>(it.joints->size(), Model::kMaxJoints));
            glUniformMatrix4fv(joints, n, GL_FALSE, it.joints->front().data());
            uploaded = it.joints;
        }
        glUniformMatrix4fv(model, 1, GL_FALSE, glm::value_ptr(it.model));
        glUniformMatrix3fv(normal, 1, GL_FALSE, glm::value_ptr(it.normal));
        glUniform4fv(color, 1, glm::value_ptr(it.color));
        glUniform3fv(emission, 1, glm::value_ptr(it.emission));
        glBindVertexArray(it.piece->vao);
        it.piece->Draw(level, 0);
        ++draws;
    }
    // Puts back the clockwise winding that the next caller expects, in case the last item drawn
    // was mirrored.
    if (flipped) glFrontFace(GL_CW);
    glBindVertexArray(0);
    return draws + baked;
}

}  // namespace eng::desktop
