// The window's models: every ModelRenderer's pieces, skinned on the GPU by the
// pose its character's clips give (platform/kinds/model_renderer.h). Models are
// read from their .glb files on first use and kept; a file that cannot be read
// is reported once and its renderers draw nothing.
//
// Lit and fogged per vertex like the primitive meshes, one draw per piece.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/backend/desktop/gl.h"
#include "platform/backend/desktop/model_detail.h"
#include "platform/core/engine.h"
#include "platform/kinds/model.h"
#include "platform/kinds/model_renderer.h"

namespace eng::desktop {

class SkinnedMeshes {
public:
    SkinnedMeshes() = default;
    ~SkinnedMeshes();
    SkinnedMeshes(const SkinnedMeshes&) = delete;
    SkinnedMeshes& operator=(const SkinnedMeshes&) = delete;

    // Builds the shaders. False with a one-line reason.
    bool Init(const std::string& assetRoot, std::string& error);

    // Where an object is drawn this frame (with or without the presenter's pose
    // of the object itself); false when it is hidden.
    using WorldOf = std::function<bool(const Transform&, glm::mat4&, bool posed)>;
    // Once a frame: moves every character's clips on and collects what is drawn.
    void Collect(Engine& engine, const WorldOf& world, float scaledDt, float realDt);

    struct View {
        glm::mat4 viewProj;
        glm::vec3 cameraPosition, lightDir, lightColor, ambient, fogColor, fogParams;
        int fogMode;          // 0 none, 1 linear, 2 exponential, 3 exponential squared
        glm::vec4 planes[6];  // the view volume's sides, normals inward, unit length
        float focalPixels;    // pixels across for one unit at one unit's distance
    };
    // Draws what Collect found through one camera; returns the draws made.
    int Draw(const View& view);

    std::size_t pieceCount() const { return items_.size(); }
    // The copies drawn from baked poses this frame (see ModelClips::baked).
    std::size_t bakedCount() const { return bakedCopies_; }

private:
    // Shared by the posed and the baked programs: the fragment stage (the
    // colour worked out per vertex) and the view's camera, light and fog.
    static const char* const kColourFS;
    static void UseView(GLuint program, const View& v);
    // Points the bound vertex array's attributes 0 to 3 (position, normal,
    // joints, weights) at the bound buffer of ModelVertex.
    static void ModelVertexAttributes();
    // A scene object's key in the per-character maps.
    static std::uint64_t KeyOf(const SceneObject& o) {
        return (static_cast<std::uint64_t>(o.HandleIndex()) << 32) | o.HandleGen();
    }

    struct GpuPiece {
        GLuint vao = 0, vbo = 0, ebo = 0;
        GLsizei indexCount = 0;
        // Each detail's triangles in the buffer, the whole piece's first, then
        // the lower ones' (model_detail.h); a detail no lower repeats the one before.
        struct Span {
            GLsizei first = 0, count = 0;  // in indices
        };
        std::array<Span, 1 + kLowerDetails> detail{};
        void Draw(std::size_t level, GLsizei copies) const;
    };
    struct Loaded {
        std::unique_ptr<Model> model;  // null: could not be read
        std::vector<GpuPiece> pieces;  // parallel to the model's meshes
        std::vector<Matrix4> rest;     // skinning matrices of the rest pose
        float size = 0.f;              // how tall the model stands, in its own units
        glm::vec3 centre{0.f};         // the middle of its rest bounds
    };
    // The detail (model_detail.h) a copy of `l` placed by `m`, `scale` times its own
    // size at most (LargestScale), is drawn at through `v`.
    static std::size_t DetailOf(const Loaded& l, const glm::mat4& m, float scale, const View& v);
    struct Item {
        const GpuPiece* piece;
        const Loaded* loaded;
        glm::mat4 model;
        glm::mat3 normal;
        glm::vec4 color;
        glm::vec3 emission;
        const std::vector<Matrix4>* joints;
        bool mirrored;  // drawn through a mirror: its triangles wind the other way
    };
    struct Character {
        ClipPlayer player;
        std::vector<JointPose> pose;
        std::vector<Matrix4> skin;
        bool seen = false;
    };
    void Pose(const ModelClips& mc, Loaded& l, const std::vector<JointPose>* base, float scaledDt, float realDt);
    Loaded* Get(const std::string& path);

    // Baked characters (baked_crowd.cpp): every clip of a model sampled once into
    // a texture of skinning matrices, a row a pose; each copy names its row.
    struct BakedClip {
        int first = 0;   // its first row
        int frames = 1;  // rows after the first (the last is the clip's end)
        float length = 0.f;
    };
    struct Baked {
        GLuint poses = 0;  // RGBA32F: three texels (the matrix's rows) a joint, a row a pose
        int width = 0;
        bool twoJoints = false;  // no vertex weighs more than two joints: half the lookups
        std::unordered_map<std::string, BakedClip> clips;
        std::vector<GLuint> vaos;  // per piece: its vertices and the copies' attributes
        // Per piece: a sphere (centre, radius) in the model's space round
        // everything it reaches in any baked pose, to leave out copies off screen.
        std::vector<glm::vec4> reach;
    };
    struct BakedCopy {
        float model[16];
        float color[4];
        float emission[3];
        float row;
    };
    struct BakedGroup {
        const Loaded* loaded;
        const Baked* baked;
        std::size_t piece;
        std::vector<BakedCopy> copies;
    };
    struct BakedCharacter {
        ClipPlayer player;
        float row = 0.f;
        bool seen = false;
    };
    bool InitBaked(std::string& error);
    GLuint BakedProgram(int four, int fog);
    Baked* BakedOf(const std::string& path, Loaded& l);
    void PoseBaked(const ModelClips& mc, Loaded& l, float scaledDt, float realDt);
    void AddBaked(const ModelRenderer& r, const ModelClips& mc, Loaded& l, const glm::mat4& m);
    int DrawBaked(const View& v);
    void ForgetBaked();

    std::string assetRoot_;
    GLuint programs_[4] = {};
    std::unordered_map<std::string, Loaded> models_;
    std::unordered_map<std::uint64_t, Character> characters_;
    std::vector<Item> items_;
    GLuint bakedPrograms_[2][4] = {};  // [four joints a vertex][fog mode]; 0 until first needed
    bool bakedProgramBad_[2][4] = {};  // that variant would not build: not tried again
    GLuint bakedInstances_ = 0;
    std::unordered_map<std::string, Baked> baked_;
    std::unordered_map<std::uint64_t, BakedCharacter> bakedCharacters_;
    std::vector<BakedGroup> bakedGroups_;
    std::vector<BakedCopy> bakedUpload_;
    // Per group: its copies in view at each detail, in that order in the upload.
    std::vector<std::array<GLsizei, 1 + kLowerDetails>> bakedShown_;
    std::vector<std::pair<std::size_t, const BakedCopy*>> bakedLevels_;  // one group's copies in view, by detail
    std::size_t bakedCopies_ = 0;
};

}  // namespace eng::desktop
