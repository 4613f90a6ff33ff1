// Models from glTF 2.0 binary files (.glb): meshes by name with their skin
// weights, materials by name, the skeleton with its inverse bind matrices, and
// animation clips sampled by time. No GL here: the desktop front end uploads
// what this gives it, headless never loads one.
//
// The file is outside input. Every accessor, index and joint reference is
// checked before it is read; a damaged file is refused with one line saying
// what is wrong, and nothing outside the file itself is read (no external
// buffers, no images).
//
// Coordinates are turned from glTF's right-handed space into the engine's
// left-handed one (x mirrored), so a model faces +z as the engine's objects do.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"

namespace eng {

using Matrix4 = std::array<float, 16>;  // column-major, like GL's

struct ModelVertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
    float joints[4];   // joint indices (as floats, which a vertex shader reads directly)
    float weights[4];  // sum to 1
};

// A node that a clip moves without being a skin's joint (the eyes' blink) is a
// joint too, placed as it stands, so what hangs from it moves with it.
//
// One named piece of a model (a node with a mesh): everything in it is drawn
// with one material slot. Pieces that hang from a joint without a skin of their
// own (a racket in a hand, a hat on the head) are weighted wholly to that joint,
// so every piece is drawn by the same skinning path.
struct ModelMesh {
    std::string name;              // the node's name ("Shirt"), or the mesh's when the node has none
    std::string material;          // its first primitive's material, "" for none
    Color color = Color::White();  // that material's base colour
    std::vector<ModelVertex> vertices;
    std::vector<std::uint32_t> indices;  // triangles, counter-clockwise about the outward normal
    // Rough bounds in the model's own space, at rest.
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
};

struct ModelMaterial {
    std::string name;
    Color color = Color::White();
};

// A joint's local pose.
struct JointPose {
    Vector3 t;
    Quaternion r;
    Vector3 s = Vector3::One();
};

struct Joint {
    std::string name;
    int parent = -1;  // index in the skeleton, -1 for a root
    JointPose rest;
    // What lies between the parent joint (or the model's root) and this joint:
    // nodes that are not joints themselves, such as the armature's own node.
    Matrix4 offset;
    Matrix4 inverseBind;
};

struct ClipChannel {
    enum class Path { Translation, Rotation, Scale };
    enum class Interpolation { Linear, Step };
    int joint = 0;
    Path path = Path::Translation;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<float> times;   // rising
    std::vector<float> values;  // 3 or 4 floats a key
};

struct AnimationClip {
    std::string name;
    float length = 0.f;  // seconds: the last key of any channel
    std::vector<ClipChannel> channels;
};

class Model {
public:
    // Joints past this are refused: the skinning shader holds this many matrices.
    static constexpr int kMaxJoints = 48;
    static constexpr std::size_t kMaxVertices = 1u << 20;
    static constexpr std::size_t kMaxFileBytes = 64u << 20;

    // nullptr with a one-line reason.
    static std::unique_ptr<Model> Load(const std::string& path, std::string& error);
    // Starts reading the file on a thread of its own (once a path for the whole
    // program), for the Load that comes later: the window's scenes name their
    // models as they load, and the first frame then finds them read. Load gives
    // the same model, or reason, either way.
    static void Prefetch(const std::string& path);
    static std::unique_ptr<Model> FromBytes(std::string_view bytes, std::string& error);

    const std::vector<ModelMesh>& meshes() const { return meshes_; }
    const std::vector<ModelMaterial>& materials() const { return materials_; }
    const std::vector<Joint>& joints() const { return joints_; }
    const std::vector<AnimationClip>& clips() const { return clips_; }

    const ModelMesh* FindMesh(std::string_view name) const;
    const AnimationClip* FindClip(std::string_view name) const;
    const ModelMaterial* FindMaterial(std::string_view name) const;
    int FindJoint(std::string_view name) const;

    // The rest pose of every joint.
    std::vector<JointPose> RestPose() const;
    // `clip` at `time` seconds (wrapped into its length when `loop`, held at
    // its ends otherwise) over the rest pose; channels a clip lacks keep rest.
    void Sample(const AnimationClip& clip, float time, bool loop, std::vector<JointPose>& pose) const;
    // The same over a pose already there: only what the clip moves changes.
    void SampleOver(const AnimationClip& clip, float time, bool loop, std::vector<JointPose>& pose) const;
    // a toward b by w (0..1), joint by joint; the result goes into a.
    static void Blend(std::vector<JointPose>& a, const std::vector<JointPose>& b, float w);
    // The skinning matrices of a pose (joint's model-space pose times its
    // inverse bind), one per joint and one identity after them, which pieces
    // that hang from no joint are weighted to (index joints().size()).
    void SkinMatrices(const std::vector<JointPose>& pose, std::vector<Matrix4>& out) const;
    // Each joint's model-space pose.
    void JointGlobals(const std::vector<JointPose>& pose, std::vector<Matrix4>& out) const;

private:
    friend class ModelReader;
    std::vector<ModelMesh> meshes_;
    std::vector<ModelMaterial> materials_;
    std::vector<Joint> joints_;
    std::vector<AnimationClip> clips_;
};

}  // namespace eng
