/*
 * Turns the bytes of a binary glTF file into joints, meshes, materials and clips in the engine's
 * left-handed space, then poses the result. On loading, the container is checked, tinygltf parses
 * it and ModelReader converts it; bad input is thrown as Fail, which FromBytes turns into null and
 * an error text. Skinned and rigid pieces end up with the same vertex form, so one list of skin
 * matrices drives both. Sampling fills a pose, JointGlobals chains it down the parents and
 * SkinMatrices applies the inverse binds. Prefetch and Load share a locked map of background
 * reads.
 */
#include "platform/kinds/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include <tiny_gltf.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/base/background.h"
#include "platform/base/json_depth.h"

namespace eng {
namespace {

// glTF is right-handed and the engine left-handed: x is mirrored. A mirror
// keeps products of converted matrices consistent (S A S * S B S = S AB S).
glm::vec3 Mirror(glm::vec3 v) { return {-v.x, v.y, v.z}; }
// Seen in a mirror across x, a turn about x keeps its sense while turns about y and z reverse, so
// only y and z change sign. A turn of +90 degrees about y, (w 0.707, y 0.707), becomes one of -90,
// (w 0.707, y -0.707).
glm::quat Mirror(glm::quat q) { return glm::quat(q.w, q.x, -q.y, -q.z); }
// Mirroring on both sides negates the first row and the first column, and leaves the corner they
// share as it was. A translation of (2, 3, 4) becomes (-2, 3, 4), the same as mirroring the vector
// itself.
glm::mat4 Mirror(const glm::mat4& m) {
    const glm::mat4 s = glm::scale(glm::mat4(1.f), glm::vec3(-1.f, 1.f, 1.f));
    return s * m * s;
}

// The sixteen floats keep glm's order, column after column, and ToGlm reads them back the same
// way. The translation is therefore in elements 12 to 14; both functions must change together.
Matrix4 ToArray(const glm::mat4& m) {
    Matrix4 out;
    std::memcpy(out.data(), glm::value_ptr(m), sizeof(float) * 16);
    return out;
}
glm::mat4 ToGlm(const Matrix4& m) { return glm::make_mat4(m.data()); }
// Gives translation * rotation * scale without multiplying three matrices: scaling the rotation's
// columns applies the scale first, and the fourth column is the translation. Note the order of the
// parts: glm's quaternion constructor takes w first.
glm::mat4 PoseMatrix(const JointPose& p) {
    glm::mat4 m = glm::mat4_cast(glm::quat(p.r.w, p.r.x, p.r.y, p.r.z));
    m[0] *= p.s.x;
    m[1] *= p.s.y;
    m[2] *= p.s.z;
    m[3] = glm::vec4(p.t.x, p.t.y, p.t.z, 1.f);
    return m;
}

bool Finite(const float* v, std::size_t n) {
    return std::all_of(v, v + n, [](float f) { return std::isfinite(f); });
}
bool Finite(const glm::mat4& m) { return Finite(glm::value_ptr(m), 16); }

// Carries the message for a file that cannot be read, from any depth of the reader up to
// FromBytes. It does not derive from std::exception, so it needs a catch of its own there.
struct Fail {
    std::string what;
};

// A checked window on one accessor's elements.
class AccessorView {
public:
    // Checks every index, type and byte range once, so that Float and Uint can read without checks
    // of their own as long as i is below count() and c below components(). The view borrows the
    // model's buffer, so the model must outlive it and its buffers must stay unchanged.
    AccessorView(const tinygltf::Model& m, int index, const char* what) {
        auto fail = [&](const std::string& why) { throw Fail{std::string(what) + ": " + why}; };
        if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size()) fail("no such accessor");
        const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
        if (a.sparse.isSparse) fail("sparse accessors are not read");
        if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= m.bufferViews.size())
            fail("accessor has no buffer view");
        const tinygltf::BufferView& bv = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
        if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= m.buffers.size()) fail("buffer view has no buffer");
        const std::vector<unsigned char>& data = m.buffers[static_cast<std::size_t>(bv.buffer)].data;
        type_ = a.componentType;
        switch (type_) {
            case TINYGLTF_COMPONENT_TYPE_BYTE:
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: size_ = 1; break;
            case TINYGLTF_COMPONENT_TYPE_SHORT:
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: size_ = 2; break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
            case TINYGLTF_COMPONENT_TYPE_FLOAT: size_ = 4; break;
            default: fail("unknown component type");
        }
        switch (a.type) {
            case TINYGLTF_TYPE_SCALAR: comps_ = 1; break;
            case TINYGLTF_TYPE_VEC2: comps_ = 2; break;
            case TINYGLTF_TYPE_VEC3: comps_ = 3; break;
            case TINYGLTF_TYPE_VEC4: comps_ = 4; break;
            case TINYGLTF_TYPE_MAT4: comps_ = 16; break;
            default: fail("unsupported element type");
        }
        normalized_ = a.normalized;
        count_ = a.count;
        const std::size_t element = size_ * static_cast<std::size_t>(comps_);
        // A stride of 0 means the elements are packed end to end: float vectors of three then lie
        // 12 bytes apart.
        stride_ = bv.byteStride ? bv.byteStride : element;
        if (stride_ < element) fail("buffer view's stride is shorter than one element");
        // Written as a subtraction because offset plus length from the file could wrap around and
        // pass. The offset is compared first, so the subtraction itself cannot go below zero.
        if (bv.byteOffset > data.size() || bv.byteLength > data.size() - bv.byteOffset)
            fail("buffer view runs past the end of its buffer");
        if (a.byteOffset > bv.byteLength) fail("accessor starts past the end of its buffer view");
        const std::size_t room = bv.byteLength - a.byteOffset;
        // The last element needs only its own bytes, not a whole stride. Three 12-byte elements at
        // stride 16 need 2 * 16 + 12 = 44 bytes: with room 44, (44 - 12) / 16 = 2 and they fit;
        // with 43 the division gives 1 and they are refused. Dividing also avoids a product that
        // could overflow, and stride_ is at least one element here, so it is not zero.
        if (count_ > 0 && (room < element || (count_ - 1) > (room - element) / stride_))
            fail("accessor runs past the end of its buffer view");
        base_ = data.data() + bv.byteOffset + a.byteOffset;
    }

    std::size_t count() const { return count_; }
    int components() const { return comps_; }
    int componentType() const { return type_; }
    bool normalized() const { return normalized_; }

    // Component c of element i, as a float (normalised integers to 0..1 or -1..1).
    float Float(std::size_t i, int c) const {
        // Nothing guarantees that this address is aligned for the wider types, so they are copied
        // out with memcpy instead of being read through a cast pointer.
        const unsigned char* p = base_ + i * stride_ + static_cast<std::size_t>(c) * size_;
        switch (type_) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float v;
                std::memcpy(&v, p, 4);
                return v;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized_ ? *p / 255.f : *p;
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                auto v = static_cast<float>(static_cast<std::int8_t>(*p));
                // The signed range has one more value below zero than above: -128 / 127 is about
                // -1.008, so the result is held at -1. The 16-bit case does the same for -32768.
                return normalized_ ? std::max(v / 127.f, -1.f) : v;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                std::uint16_t v;
                std::memcpy(&v, p, 2);
                return normalized_ ? v / 65535.f : static_cast<float>(v);
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                std::int16_t v;
                std::memcpy(&v, p, 2);
                return normalized_ ? std::max(v / 32767.f, -1.f) : static_cast<float>(v);
            }
            // The constructor lets six component types through and five are handled above, so what
            // arrives here is an unsigned 32-bit integer.
            default: {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                return static_cast<float>(v);
            }
        }
    }
    // An unsigned integer component (indices, joint numbers).
    std::uint32_t Uint(std::size_t i, int c) const {
        // Callers check the component type first. A signed or float type would fall through to the
        // default and have its raw bytes taken for a number.
        const unsigned char* p = base_ + i * stride_ + static_cast<std::size_t>(c) * size_;
        switch (type_) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return *p;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                std::uint16_t v;
                std::memcpy(&v, p, 2);
                return v;
            }
            default: {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }
        }
    }

private:
    // Points at the first element inside the tinygltf model's own buffer; nothing is copied or
    // owned.
    const unsigned char* base_ = nullptr;
    std::size_t stride_ = 0, count_ = 0, size_ = 0;
    int comps_ = 0, type_ = 0;
    bool normalized_ = false;
};

// The message is built before the call, even when the check passes, so it may only use values
// already known to be valid. That is why an index is checked in one Require before a later one
// puts the name it leads to in its message.
void Require(bool ok, const std::string& why) {
    if (!ok) throw Fail{why};
}

// Reads what `view` holds as floats with `comps` components; integers only when normalised.
void ExpectFloats(const AccessorView& v, int comps, const char* what) {
    // Only the declared type is checked, not the values, which may still be infinite or NaN. Each
    // use deals with that itself: normals, texture coordinates and weights get a substitute, while
    // a key value is refused.
    Require(v.components() == comps, std::string(what) + ": wrong element type");
    Require(v.componentType() == TINYGLTF_COMPONENT_TYPE_FLOAT || v.normalized(),
            std::string(what) + ": must be floats or normalised integers");
}

// The glb container: a 12-byte header and the JSON chunk first. Its JSON is
// measured before the library parses it, as all outside JSON is.
void CheckContainer(std::string_view b) {
    // Reads four bytes at any offset without a range check, so the size test below has to come
    // before the first call. The bytes are taken in the machine's own order, which must be
    // little-endian to match the format.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    // Twenty bytes are the 12-byte file header and the 8-byte header of the first chunk. With that
    // much present, the reads at 4, 8, 12 and 16 and the later size() - 20 all stay in range.
    Require(b.size() >= 20 && b.substr(0, 4) == "glTF", "not a glTF binary file");
    Require(u32(4) == 2, "glTF version " + std::to_string(u32(4)) + " (only 2 is read)");
    // A file longer than its header says passes; only one that is shorter is refused.
    Require(u32(8) <= b.size(), "shorter than its header says (cut off?)");
    const std::uint32_t jsonLength = u32(12);
    Require(u32(16) == 0x4E4F534Au, "first chunk is not JSON");
    Require(jsonLength <= b.size() - 20, "JSON chunk runs past the end of the file");
    std::string problem;
    const bool shallow = CheckJsonDepth(b.substr(20, jsonLength), problem);
    Require(shallow, "JSON chunk " + problem);
}

}  // namespace

// Converts one parsed file into one Model. It keeps references to both, and its steps append to
// what is there, so an instance is meant for a single Read. A Fail leaves the output half filled,
// and the caller has to drop it.
class ModelReader {
public:
    ModelReader(const tinygltf::Model& g, Model& out) : g_(g), out_(out) {}

    // The order matters. Hierarchy supplies the parents, roots and local matrices that the rest
    // walk over. Meshes needs the materials, the inverse binds and the final joint count, because
    // that count is the number of the identity matrix rigid pieces use. Clips needs the
    // node-to-joint table that Skeleton fills.
    void Read() {
        Hierarchy();
        Materials();
        Skeleton();
        for (std::size_t root : roots_) Meshes(root);
        Clips();
    }

private:
    const tinygltf::Model& g_;
    Model& out_;
    std::vector<int> parent_;  // per node
    // Nodes without a parent, in file order; Skeleton and Meshes start their walks from these.
    std::vector<std::size_t> roots_;
    std::vector<int> jointOf_;      // per node: its joint, or -1
    std::vector<glm::mat4> local_;  // per node, engine space

    // Gives the node's transform relative to its parent, already mirrored into engine space. When
    // `pose` is not null it also receives the same transform as separate translation, rotation and
    // scale, which is what clips replace part by part.
    glm::mat4 NodeLocal(const tinygltf::Node& n, JointPose* pose) {
        JointPose p;
        glm::mat4 m(1.f);
        if (n.matrix.size() == 16) {
            float f[16];
            for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(n.matrix[static_cast<std::size_t>(i)]);
            m = Mirror(glm::make_mat4(f));
            // A joint given as a matrix: its pose is the matrix's parts (no shear in practice).
            const glm::vec3 c0{m[0]}, c1{m[1]}, c2{m[2]}, t{m[3]};
            // The columns of rotation times scale are the turned axes, each stretched by its
            // scale. A column (0, 3, 0) gives scale 3 and axis (0, 1, 0). A column of length zero
            // is divided by 1 instead, which keeps NaN out of the rotation.
            const glm::vec3 s{glm::length(c0), glm::length(c1), glm::length(c2)};
            const glm::mat3 r{c0 / (s.x > 0 ? s.x : 1.f), c1 / (s.y > 0 ? s.y : 1.f), c2 / (s.z > 0 ? s.z : 1.f)};
            glm::quat q = glm::normalize(glm::quat_cast(r));
            p.t = {t.x, t.y, t.z};
            p.r = {q.x, q.y, q.z, q.w};
            p.s = {s.x, s.y, s.z};
        } else {
            Require(n.matrix.empty(), "node \"" + n.name + "\": matrix must have 16 numbers");
            Require(n.translation.empty() || n.translation.size() == 3, "node \"" + n.name + "\": bad translation");
            Require(n.rotation.empty() || n.rotation.size() == 4, "node \"" + n.name + "\": bad rotation");
            Require(n.scale.empty() || n.scale.size() == 3, "node \"" + n.name + "\": bad scale");
            glm::vec3 t(0.f), s(1.f);
            glm::quat q(1.f, 0.f, 0.f, 0.f);
            if (!n.translation.empty())
                t = Mirror(glm::vec3(static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]),
                                     static_cast<float>(n.translation[2])));
            // The file stores a rotation as x, y, z, w and glm's constructor wants w first, hence
            // index 3 before 0.
            if (!n.rotation.empty())
                q = Mirror(glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                     static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])));
            // The scale is not mirrored: flipping x before and after a scale along the axes
            // cancels out.
            if (!n.scale.empty())
                s = glm::vec3(static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]),
                              static_cast<float>(n.scale[2]));
            // A rotation of zero or non-finite length becomes no rotation at all instead of an
            // error. A translation or scale that is not finite is refused by the check on the
            // finished matrix.
            const float len = glm::length(q);
            q = len > 0.f && std::isfinite(len) ? q / len : glm::quat(1.f, 0.f, 0.f, 0.f);
            p.t = {t.x, t.y, t.z};
            p.r = {q.x, q.y, q.z, q.w};
            p.s = {s.x, s.y, s.z};
            m = PoseMatrix(p);
        }
        Require(Finite(m), "node \"" + n.name + "\": its transform is not finite");
        if (pose) *pose = p;
        return m;
    }

    // Fills parent_, local_ and roots_ and proves the nodes form trees. The later walks follow
    // child indices without checking them again, and rely on there being no loops.
    void Hierarchy() {
        const std::size_t n = g_.nodes.size();
        parent_.assign(n, -1);
        local_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (int c : g_.nodes[i].children) {
                Require(c >= 0 && static_cast<std::size_t>(c) < n,
                        "node \"" + g_.nodes[i].name + "\": child out of range");
                // A node listed twice is refused too, even when both entries are in the same
                // parent's list, since the second finds a parent already set. Without this a node
                // could be visited twice.
                Require(parent_[static_cast<std::size_t>(c)] == -1 && static_cast<std::size_t>(c) != i,
                        "node \"" + g_.nodes[static_cast<std::size_t>(c)].name + "\" has more than one parent");
                parent_[static_cast<std::size_t>(c)] = static_cast<int>(i);
            }
            local_[i] = NodeLocal(g_.nodes[i], nullptr);
        }
        // One parent each still allows a loop with no root: walk up from each node.
        for (std::size_t i = 0; i < n; ++i) {
            // In a tree of n nodes a walk upward takes fewer than n steps, so more than n means a
            // loop. Two nodes that are each other's child have one parent each and pass the check
            // above, but the third step here exceeds n = 2. The walks from the roots would never
            // reach such nodes, and they would vanish without a message.
            std::size_t steps = 0;
            for (int p = parent_[i]; p != -1; p = parent_[static_cast<std::size_t>(p)])
                Require(++steps <= n, "the node hierarchy has a loop");
            if (parent_[i] == -1) roots_.push_back(i);
        }
    }

    void Materials() {
        for (const tinygltf::Material& m : g_.materials) {
            ModelMaterial mm;
            mm.name = m.name;
            const auto& c = m.pbrMetallicRoughness.baseColorFactor;
            // A colour that is missing, of the wrong length or not finite leaves the one a
            // ModelMaterial starts with.
            if (c.size() == 4) {
                float f[4];
                for (int i = 0; i < 4; ++i) f[i] = static_cast<float>(c[static_cast<std::size_t>(i)]);
                if (Finite(f, 4)) mm.color = Color{f[0], f[1], f[2], f[3]};
            }
            // Each material in the file gets an entry, even with an unusable colour, so that a
            // primitive's material number can index this list directly.
            out_.materials_.push_back(mm);
        }
    }

    // Every skin's joints, parents before children, each with the nodes between it
    // and its parent joint folded into its offset.
    void Skeleton() {
        // Nodes become joints in two ways: a skin names them, or a clip moves them. Treating the
        // second kind as joints lets rigid pieces that move use the same matrices as skinned ones.
        std::vector<char> isJoint(g_.nodes.size(), 0);
        for (const tinygltf::Skin& s : g_.skins)
            for (int j : s.joints) {
                Require(j >= 0 && static_cast<std::size_t>(j) < g_.nodes.size(),
                        "skin \"" + s.name + "\": joint out of range");
                isJoint[static_cast<std::size_t>(j)] = 1;
            }
        // Nodes a clip moves, placed by their rest pose (no skin gives them a bind).
        std::vector<char> moved(g_.nodes.size(), 0);
        // Bad node numbers are only passed over here; Clips refuses them with a message. A node
        // that a skin already names is not marked as moved, because its bind is the skin's to
        // give.
        for (const tinygltf::Animation& a : g_.animations)
            for (const tinygltf::AnimationChannel& ch : a.channels)
                if (ch.target_node >= 0 && static_cast<std::size_t>(ch.target_node) < g_.nodes.size() &&
                    !isJoint[static_cast<std::size_t>(ch.target_node)] &&
                    (ch.target_path == "translation" || ch.target_path == "rotation" || ch.target_path == "scale"))
                    isJoint[static_cast<std::size_t>(ch.target_node)] =
                        moved[static_cast<std::size_t>(ch.target_node)] = 1;
        jointOf_.assign(g_.nodes.size(), -1);
        // Depth first from the roots, so a parent joint is numbered before its children.
        std::vector<std::pair<std::size_t, glm::mat4>> stack;  // node, product of non-joint nodes above it
        // The stack hands back the last entry first, so roots and children are pushed in reverse
        // to be numbered in file order.
        for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back({*it, glm::mat4(1.f)});
        std::vector<int> jointAbove(g_.nodes.size(), -1);
        while (!stack.empty()) {
            auto [node, above] = stack.back();
            stack.pop_back();
            const tinygltf::Node& n = g_.nodes[node];
            glm::mat4 passOn;
            int parentJoint = parent_[node] == -1 ? -1 : jointAbove[static_cast<std::size_t>(parent_[node])];
            if (isJoint[node]) {
                // One place is kept free for the identity matrix that SkinMatrices adds after the
                // joints.
                Require(static_cast<int>(out_.joints_.size()) < Model::kMaxJoints - 1,
                        "more than " + std::to_string(Model::kMaxJoints - 1) + " joints");
                Joint j;
                j.name = n.name;
                j.parent = parentJoint;
                NodeLocal(n, &j.rest);
                // With joint A, a plain node N below it and joint B below N, B's parent is A and
                // its offset is N's local matrix. B's place is then A's place * N * B's pose. At
                // each joint the product starts again from the identity, so N is counted once.
                j.offset = ToArray(above);
                j.inverseBind = ToArray(glm::mat4(1.f));
                jointOf_[node] = static_cast<int>(out_.joints_.size());
                jointAbove[node] = jointOf_[node];
                out_.joints_.push_back(j);
                passOn = glm::mat4(1.f);
            } else {
                jointAbove[node] = parentJoint;
                passOn = above * local_[node];
            }
            for (auto c = n.children.rbegin(); c != n.children.rend(); ++c)
                stack.push_back({static_cast<std::size_t>(*c), passOn});
        }
        // A moved node's bind is where it stands at rest.
        if (std::find(moved.begin(), moved.end(), 1) != moved.end()) {
            // The inverse of the rest place makes the skin matrix of a moved node the identity at
            // rest, and only the clip's movement away from rest shows. JointGlobals uses parents,
            // offsets and poses but no inverse binds, so it can already be called here.
            std::vector<Matrix4> rest;
            out_.JointGlobals(out_.RestPose(), rest);
            for (std::size_t n = 0; n < moved.size(); ++n)
                if (moved[n] && jointOf_[n] >= 0) {
                    const glm::mat4 inv = glm::inverse(ToGlm(rest[static_cast<std::size_t>(jointOf_[n])]));
                    Require(Finite(inv), "node \"" + g_.nodes[n].name + "\": its rest place cannot be undone");
                    out_.joints_[static_cast<std::size_t>(jointOf_[n])].inverseBind = ToArray(inv);
                }
        }
        for (const tinygltf::Skin& s : g_.skins) {
            if (s.inverseBindMatrices < 0) continue;  // identity, as set
            AccessorView v(g_, s.inverseBindMatrices, "skin's inverse bind matrices");
            Require(v.components() == 16 && v.componentType() == TINYGLTF_COMPONENT_TYPE_FLOAT,
                    "skin's inverse bind matrices: must be float 4x4 matrices");
            // More matrices than joints are allowed and the extra ones are not read; with fewer,
            // the loop below would read past the end.
            Require(v.count() >= s.joints.size(), "skin \"" + s.name + "\": fewer inverse bind matrices than joints");
            for (std::size_t k = 0; k < s.joints.size(); ++k) {
                float f[16];
                for (int c = 0; c < 16; ++c) f[c] = v.Float(k, c);
                Require(Finite(f, 16), "skin \"" + s.name + "\": inverse bind matrix is not finite");
                const int j = jointOf_[static_cast<std::size_t>(s.joints[k])];
                if (j >= 0) out_.joints_[static_cast<std::size_t>(j)].inverseBind = ToArray(Mirror(glm::make_mat4(f)));
            }
        }
    }

    // The nodes below `root`, each mesh node's pieces turned into the skinning path.
    void Meshes(std::size_t root) {
        // What the walk carries down to a node. `fromJoint` means something only when `joint` is
        // not -1, and it leaves out the joint's own transform, which the pose supplies.
        struct Item {
            std::size_t node;
            glm::mat4 global;     // from the model's root
            int joint;            // nearest joint at or above, -1 for none
            glm::mat4 fromJoint;  // from that joint down to this node
        };
        // For a root that is no joint, the identity given as `fromJoint` lacks the root's own
        // transform. That does no harm: it is not read until a joint is met below, and there it is
        // reset.
        std::vector<Item> stack{{root, local_[root], jointOf_[root], glm::mat4(1.f)}};
        while (!stack.empty()) {
            Item it = stack.back();
            stack.pop_back();
            const tinygltf::Node& n = g_.nodes[it.node];
            if (n.mesh >= 0) {
                Require(static_cast<std::size_t>(n.mesh) < g_.meshes.size(),
                        "node \"" + n.name + "\": mesh out of range");
                Pieces(n, g_.meshes[static_cast<std::size_t>(n.mesh)], it.global, it.joint, it.fromJoint);
            }
            for (int c : n.children) {
                const auto ci = static_cast<std::size_t>(c);
                Item child{ci, it.global * local_[ci], it.joint, it.fromJoint * local_[ci]};
                // Starting again from the identity keeps the joint's local matrix out of
                // `fromJoint`. JointGlobals applies that matrix through the pose, and it would
                // otherwise count twice.
                if (jointOf_[ci] >= 0) {
                    child.joint = jointOf_[ci];
                    child.fromJoint = glm::mat4(1.f);
                }
                stack.push_back(child);
            }
        }
    }

    // Adds one ModelMesh for each triangle primitive, all under the same name. Rigid vertices are
    // moved into the space where their joint's skin matrix puts them in the right place; skinned
    // ones stay in the space the inverse binds expect.
    void Pieces(const tinygltf::Node& node, const tinygltf::Mesh& mesh, const glm::mat4& global, int joint,
                const glm::mat4& fromJoint) {
        const tinygltf::Skin* skin = nullptr;
        if (node.skin >= 0) {
            Require(static_cast<std::size_t>(node.skin) < g_.skins.size(),
                    "node \"" + node.name + "\": skin out of range");
            skin = &g_.skins[static_cast<std::size_t>(node.skin)];
        }
        const std::string name = !node.name.empty() ? node.name : mesh.name;
        const std::string where = "mesh \"" + name + "\"";
        // A piece without a skin is placed once: into the space of the joint it hangs
        // from (undoing that joint's bind), or where it stands when it hangs from none.
        glm::mat4 place = global;
        // Joint numbers are kept as floats in the vertex. This one is one past the last joint, the
        // entry SkinMatrices fills with the identity, so pieces that hang from no joint stay where
        // `global` puts them.
        float rigidJoint = static_cast<float>(out_.joints_.size());  // the identity after the joints
        if (!skin && joint >= 0) {
            // The skin matrix is the joint's place * inverseBind. Multiplied by this it leaves the
            // joint's place * fromJoint, which is where the piece belongs in any pose.
            place = glm::inverse(ToGlm(out_.joints_[static_cast<std::size_t>(joint)].inverseBind)) * fromJoint;
            rigidJoint = static_cast<float>(joint);
        }
        // A skinned mesh ignores its own node's transform, as glTF asks: its joints alone place
        // it.
        if (skin) place = glm::mat4(1.f);
        Require(Finite(place), where + ": cannot be placed (a joint's bind cannot be undone)");
        // Normals need the inverse transpose to stay at right angles to a surface that is scaled
        // unevenly. With scale (2, 1, 1) the normal (1, 1, 0) becomes (0.5, 1, 0), and the surface
        // direction (1, -1, 0) becomes (2, -1, 0); their dot product is still 0.
        const glm::mat3 normalPlace = glm::transpose(glm::inverse(glm::mat3(place)));

        for (const tinygltf::Primitive& prim : mesh.primitives) {
            if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES) continue;  // lines and points are not drawn
            auto attr = [&](const char* key) {
                auto f = prim.attributes.find(key);
                return f == prim.attributes.end() ? -1 : f->second;
            };
            Require(attr("POSITION") >= 0, where + ": has no positions");
            AccessorView pos(g_, attr("POSITION"), "positions");
            Require(pos.components() == 3 && pos.componentType() == TINYGLTF_COMPONENT_TYPE_FLOAT,
                    where + ": positions must be float vectors");
            const std::size_t count = pos.count();
            std::size_t total = count;
            // Several primitives may name the same accessor and each gets its own copy, so the
            // size of the file alone does not bound the memory. The sum over all pieces is checked
            // before this one's vertices are allocated.
            for (const ModelMesh& m : out_.meshes_) total += m.vertices.size();
            Require(total <= Model::kMaxVertices, "more than " + std::to_string(Model::kMaxVertices) + " vertices");
            // Gives null when the attribute is absent. When present it must have one element per
            // position, because the vertex loop reads all of them with the same index.
            auto optional = [&](const char* key, const char* what) -> std::unique_ptr<AccessorView> {
                if (attr(key) < 0) return nullptr;
                auto v = std::make_unique<AccessorView>(g_, attr(key), what);
                Require(v->count() == count, where + ": " + what + " and positions differ in count");
                return v;
            };
            auto normals = optional("NORMAL", "normals");
            auto uvs = optional("TEXCOORD_0", "texture coordinates");
            auto joints = skin ? optional("JOINTS_0", "joints") : nullptr;
            auto weights = skin ? optional("WEIGHTS_0", "weights") : nullptr;
            if (normals) ExpectFloats(*normals, 3, "normals");
            if (uvs) ExpectFloats(*uvs, 2, "texture coordinates");
            if (skin) Require(joints && weights, where + ": skinned without joints or weights");
            if (joints)
                Require(
                    joints->components() == 4 && (joints->componentType() == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                                                  joints->componentType() == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT),
                    where + ": joints must be four unsigned bytes or shorts");
            if (weights) ExpectFloats(*weights, 4, "weights");

            ModelMesh piece;
            piece.name = name;
            if (prim.material >= 0) {
                Require(static_cast<std::size_t>(prim.material) < out_.materials_.size(),
                        where + ": material out of range");
                piece.material = out_.materials_[static_cast<std::size_t>(prim.material)].name;
                piece.color = out_.materials_[static_cast<std::size_t>(prim.material)].color;
            }
            piece.vertices.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                ModelVertex& v = piece.vertices[i];
                glm::vec3 p = Mirror(glm::vec3(pos.Float(i, 0), pos.Float(i, 1), pos.Float(i, 2)));
                glm::vec3 nrm(0.f, 1.f, 0.f);
                if (normals) nrm = Mirror(glm::vec3(normals->Float(i, 0), normals->Float(i, 1), normals->Float(i, 2)));
                p = glm::vec3(place * glm::vec4(p, 1.f));
                nrm = normalPlace * nrm;
                const float len = glm::length(nrm);
                // Covers zero-length normals in the file, and the non-finite ones that arise when
                // `place` flattens the piece and has no inverse.
                nrm = len > 0.f && std::isfinite(len) ? nrm / len : glm::vec3(0.f, 1.f, 0.f);
                Require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z),
                        where + ": a position is not finite");
                v = ModelVertex{p.x, p.y, p.z, nrm.x, nrm.y, nrm.z, 0.f, 0.f, {rigidJoint, 0, 0, 0}, {1.f, 0, 0, 0}};
                if (uvs) {
                    v.u = uvs->Float(i, 0);
                    v.v = 1.f - uvs->Float(i, 1);  // glTF's v runs down the image, ours up
                    if (!std::isfinite(v.u) || !std::isfinite(v.v)) v.u = v.v = 0.f;
                }
                if (skin) {
                    float sum = 0.f;
                    for (int c = 0; c < 4; ++c) {
                        const std::uint32_t j = joints->Uint(i, c);
                        float w = weights->Float(i, c);
                        // Written as !(w > 0) so that NaN, which fails every comparison, is
                        // dropped along with zero and negative weights.
                        if (!(w > 0.f) || !std::isfinite(w)) w = 0.f;
                        // A slot without weight may hold any joint number, since it has no effect.
                        // Only a number that would move the vertex is refused.
                        Require(j < skin->joints.size() || w == 0.f, where + ": a vertex names joint " +
                                                                         std::to_string(j) + " of a skin with " +
                                                                         std::to_string(skin->joints.size()));
                        // The number in the file counts within the skin's own list. It leads to a
                        // node, and jointOf_ turns that into the joint's place in the model.
                        const int jointIndex =
                            j < skin->joints.size() ? jointOf_[static_cast<std::size_t>(skin->joints[j])] : -1;
                        v.joints[c] = jointIndex >= 0 ? static_cast<float>(jointIndex) : 0.f;
                        v.weights[c] = jointIndex >= 0 ? w : 0.f;
                        sum += v.weights[c];
                    }
                    // The four weights must add up to 1 or the vertex would be drawn toward or
                    // away from the origin. Weights 0.5 and 0.25 sum to 0.75 and become 2/3 and
                    // 1/3.
                    if (sum > 1e-6f) {
                        for (float& w : v.weights) w /= sum;
                    } else {
                        // Weighted to nothing: it stays at rest with the model.
                        v.joints[0] = static_cast<float>(out_.joints_.size());
                        v.weights[0] = 1.f;
                        v.joints[1] = v.joints[2] = v.joints[3] = 0.f;
                        v.weights[1] = v.weights[2] = v.weights[3] = 0.f;
                    }
                }
            }
            if (prim.indices >= 0) {
                AccessorView idx(g_, prim.indices, "indices");
                Require(idx.components() == 1 && (idx.componentType() == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                                                  idx.componentType() == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
                                                  idx.componentType() == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT),
                        where + ": indices must be unsigned integers");
                Require(idx.count() % 3 == 0, where + ": index count is not a multiple of 3");
                piece.indices.resize(idx.count());
                for (std::size_t i = 0; i < idx.count(); ++i) {
                    piece.indices[i] = idx.Uint(i, 0);
                    // Refused here so that nothing drawing the piece is led past the end of its
                    // vertices.
                    Require(piece.indices[i] < count, where + ": index " + std::to_string(piece.indices[i]) +
                                                          " past its " + std::to_string(count) + " vertices");
                }
            } else {
                // Without an index list each three vertices in a row are a triangle. Writing the
                // list 0, 1, 2, ... gives the steps below a single case to handle.
                Require(count % 3 == 0, where + ": vertex count is not a multiple of 3");
                piece.indices.resize(count);
                for (std::size_t i = 0; i < count; ++i) piece.indices[i] = static_cast<std::uint32_t>(i);
            }
            // The mirror turned every triangle's winding: turn it back.
            for (std::size_t i = 0; i + 2 < piece.indices.size(); i += 3)
                std::swap(piece.indices[i + 1], piece.indices[i + 2]);
            // The box starts inside out, so the first vertex sets both ends. lowest() is needed
            // for the maximum: min() of a float is the smallest positive value, and a piece wholly
            // below zero would get a wrong bound.
            for (int c = 0; c < 3; ++c) {
                piece.min[c] = std::numeric_limits<float>::max();
                piece.max[c] = std::numeric_limits<float>::lowest();
            }
            for (const ModelVertex& v : piece.vertices) {
                const float p[3] = {v.px, v.py, v.pz};
                for (int c = 0; c < 3; ++c) {
                    piece.min[c] = std::min(piece.min[c], p[c]);
                    piece.max[c] = std::max(piece.max[c], p[c]);
                }
            }
            // With no vertices the box would stay inside out at the float limits, so it becomes a
            // point at zero.
            if (piece.vertices.empty())
                std::fill(piece.min, piece.min + 3, 0.f), std::fill(piece.max, piece.max + 3, 0.f);
            out_.meshes_.push_back(std::move(piece));
        }
    }

    void Clips() {
        for (const tinygltf::Animation& a : g_.animations) {
            AnimationClip clip;
            clip.name = a.name;
            const std::string where = "clip \"" + a.name + "\"";
            for (const tinygltf::AnimationChannel& ch : a.channels) {
                Require(ch.sampler >= 0 && static_cast<std::size_t>(ch.sampler) < a.samplers.size(),
                        where + ": channel's sampler out of range");
                // A channel that names no node is left out, while one that names a node that does
                // not exist fails the whole file.
                if (ch.target_node < 0) continue;
                Require(static_cast<std::size_t>(ch.target_node) < g_.nodes.size(),
                        where + ": channel's node out of range");
                const int joint = jointOf_[static_cast<std::size_t>(ch.target_node)];
                // Skeleton made a joint of each node that a clip translates, turns or scales, so
                // what is dropped here is a channel with some other path, such as morph weights.
                if (joint < 0) continue;  // only joints move
                ClipChannel c;
                c.joint = joint;
                int comps = 3;
                if (ch.target_path == "translation") {
                    c.path = ClipChannel::Path::Translation;
                } else if (ch.target_path == "rotation") {
                    c.path = ClipChannel::Path::Rotation;
                    comps = 4;
                } else if (ch.target_path == "scale") {
                    c.path = ClipChannel::Path::Scale;
                } else {
                    continue;  // morph weights
                }
                const tinygltf::AnimationSampler& s = a.samplers[static_cast<std::size_t>(ch.sampler)];
                const bool cubic = s.interpolation == "CUBICSPLINE";
                // Anything other than STEP is played linearly, cubic channels included, since
                // their tangents are not kept.
                c.interpolation =
                    s.interpolation == "STEP" ? ClipChannel::Interpolation::Step : ClipChannel::Interpolation::Linear;
                AccessorView in(g_, s.input, "key times");
                AccessorView out(g_, s.output, "key values");
                Require(in.components() == 1 && in.componentType() == TINYGLTF_COMPONENT_TYPE_FLOAT,
                        where + ": key times must be floats");
                ExpectFloats(out, comps, "key values");
                const std::size_t keys = in.count();
                Require(keys > 0, where + ": a channel has no keys");
                // A cubic channel stores three entries per key: 5 keys need 15. The value of key k
                // is the middle one, 3 * k + 1, so key 2 is read from entry 7 of 6, 7 and 8.
                Require(out.count() == keys * (cubic ? 3 : 1), where + ": key times and values differ in count");
                c.times.resize(keys);
                c.values.resize(keys * static_cast<std::size_t>(comps));
                for (std::size_t k = 0; k < keys; ++k) {
                    const float t = in.Float(k, 0);
                    // Equal times are accepted. Falling ones are refused because SampleOver finds
                    // its key with a binary search, which needs sorted times.
                    Require(std::isfinite(t) && t >= 0.f && (k == 0 || t >= c.times[k - 1]),
                            where + ": key times must rise");
                    c.times[k] = t;
                    // A cubic key is (in-tangent, value, out-tangent): its value is read, linearly.
                    const std::size_t e = cubic ? 3 * k + 1 : k;
                    float v[4];
                    for (int i = 0; i < comps; ++i) v[i] = out.Float(e, i);
                    Require(Finite(v, static_cast<std::size_t>(comps)), where + ": a key value is not finite");
                    if (c.path == ClipChannel::Path::Translation) {
                        // These sign changes repeat what Mirror does to vectors and quaternions.
                        // The values here are in x, y, z, w order, so a rotation's y and z are
                        // entries 1 and 2. Scales pass unchanged.
                        v[0] = -v[0];
                    } else if (c.path == ClipChannel::Path::Rotation) {
                        v[1] = -v[1];
                        v[2] = -v[2];
                        // Rotations are stored at unit length because slerp expects it; one of
                        // length zero becomes no rotation.
                        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
                        if (len > 0.f) {
                            for (float& x : v) x /= len;
                        } else {
                            v[0] = v[1] = v[2] = 0.f, v[3] = 1.f;
                        }
                    }
                    std::copy_n(v, comps,
                                c.values.begin() + static_cast<std::ptrdiff_t>(k * static_cast<std::size_t>(comps)));
                }
                // Times do not fall within a channel, so its last key is its latest, and the clip
                // lasts as long as its longest channel.
                clip.length = std::max(clip.length, c.times.back());
                clip.channels.push_back(std::move(c));
            }
            out_.clips_.push_back(std::move(clip));
        }
    }
};

// --- loading

std::unique_ptr<Model> Model::FromBytes(std::string_view bytes, std::string& error) {
    try {
        // The cheap checks run before the library sees a byte. The shift by 20 turns the limit
        // into whole megabytes for the message.
        Require(bytes.size() <= kMaxFileBytes, "larger than " + std::to_string(kMaxFileBytes >> 20) + " MB");
        CheckContainer(bytes);
        tinygltf::TinyGLTF loader;
        // Images are not used: they are neither decoded nor kept.
        loader.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int,
                                 const unsigned char*, int, void*) { return true; },
                              nullptr);
        tinygltf::Model g;
        std::string err, warn;
        if (!loader.LoadBinaryFromMemory(&g, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<unsigned int>(bytes.size()))) {
            // The library may report several lines; only the first is kept, or the whole text when
            // it has no line break.
            std::string first = err.substr(0, err.find('\n'));
            throw Fail{first.empty() ? std::string("not a valid glTF file") : first};
        }
        // The model is handed out only once Read has finished; a Fail on the way destroys it half
        // built. Everything is copied out of `g`, which ends with this block.
        auto model = std::make_unique<Model>();
        ModelReader(g, *model).Read();
        return model;
    } catch (const Fail& f) {
        error = f.what;
    } catch (const std::exception& e) {
        // The library's JSON reader throws on some damage it does not catch itself.
        error = std::string("not a valid glTF file (") + e.what() + ")";
    }
    return nullptr;
}

namespace {

// Reads the whole file on whichever thread calls it: the caller's in Load, or through
// ModelRead::Work for a prefetched file. On success `error` is left as it was.
std::unique_ptr<Model> LoadNow(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // FromBytes gets a view of a temporary string, which lives until the call returns. The view
    // must not be kept beyond that.
    auto m = Model::FromBytes(ss.str(), error);
    if (!m) error = path + ": " + error;
    return m;
}

// A read with its result. Work fills `model` and `error`, and Load takes them only after Finish.
struct ModelRead : BackgroundJob {
    std::string path;
    std::unique_ptr<Model> model;
    std::string error;
    void Work() override { model = LoadNow(path, error); }
};

// The files handed to the reading thread, by path; a job is dropped once a Load
// took it, the path kept so the same file is not read twice for nothing.
struct Prefetched {
    std::mutex mutex;
    // A path has three states: absent when it was never prefetched, a job while its read waits to
    // be taken, and null once a Load took it.
    std::unordered_map<std::string, std::shared_ptr<ModelRead>> reads;
    BackgroundQueue queue;  // last: its thread stops before the reads go
};

// Made at first use, so that there is one map and one queue for the whole program and no file pays
// for them before it is needed.
Prefetched& Prefetches() {
    static Prefetched p;
    return p;
}

}  // namespace

void Model::Prefetch(const std::string& path) {
    Prefetched& p = Prefetches();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Any earlier entry stops a second read, including the null left behind by a Load. Calling
    // this repeatedly for the same path is therefore cheap.
    auto [it, added] = p.reads.try_emplace(path);
    if (!added) return;
    it->second = std::make_shared<ModelRead>();
    it->second->path = path;
    p.queue.Add(it->second);
}

std::unique_ptr<Model> Model::Load(const std::string& path, std::string& error) {
    std::shared_ptr<ModelRead> read;
    {
        Prefetched& p = Prefetches();
        std::lock_guard<std::mutex> lock(p.mutex);
        // Moving the pointer out leaves null under the path, so a result goes to one Load only and
        // a later one reads the file afresh. The lock ends with this block, before Finish, so
        // waiting for one file does not hold up calls for others.
        if (auto it = p.reads.find(path); it != p.reads.end()) read = std::move(it->second);
    }
    if (!read) return LoadNow(path, error);
    read->Finish();
    error = std::move(read->error);
    return std::move(read->model);
}

// --- lookups

const ModelMesh* Model::FindMesh(std::string_view name) const {
    // The first match wins. A mesh with several primitives yields several pieces of the same name,
    // and the others are found only by going through the list. The pointer is valid as long as the
    // model and its list.
    for (const ModelMesh& m : meshes_)
        if (m.name == name) return &m;
    return nullptr;
}

const AnimationClip* Model::FindClip(std::string_view name) const {
    for (const AnimationClip& c : clips_)
        if (c.name == name) return &c;
    return nullptr;
}

const ModelMaterial* Model::FindMaterial(std::string_view name) const {
    for (const ModelMaterial& m : materials_)
        if (m.name == name) return &m;
    return nullptr;
}

int Model::FindJoint(std::string_view name) const {
    // The index returned is also the joint's place in a pose and in the lists JointGlobals and
    // SkinMatrices fill.
    for (std::size_t i = 0; i < joints_.size(); ++i)
        if (joints_[i].name == name) return static_cast<int>(i);
    return -1;
}

// --- poses

std::vector<JointPose> Model::RestPose() const {
    std::vector<JointPose> pose;
    pose.reserve(joints_.size());
    for (const Joint& j : joints_) pose.push_back(j.rest);
    return pose;
}

// Starts from rest, so joints the clip does not move are at rest afterwards. SampleOver leaves
// such joints as it found them, which lets one clip be laid over another.
void Model::Sample(const AnimationClip& clip, float time, bool loop, std::vector<JointPose>& pose) const {
    pose = RestPose();
    SampleOver(clip, time, loop, pose);
}

void Model::SampleOver(const AnimationClip& clip, float time, bool loop, std::vector<JointPose>& pose) const {
    if (pose.size() != joints_.size()) pose = RestPose();
    if (!std::isfinite(time)) time = 0.f;
    // In a clip of length 2, time 2.5 becomes 0.5 when looping and 2 when not.
    if (clip.length > 0.f) time = loop ? mathf::Repeat(time, clip.length) : mathf::Clamp(time, 0.f, clip.length);
    for (const ClipChannel& c : clip.channels) {
        if (c.joint < 0 || static_cast<std::size_t>(c.joint) >= pose.size() || c.times.empty()) continue;
        const std::size_t comps = c.path == ClipChannel::Path::Rotation ? 4 : 3;
        // The key at or before `time`, and how far toward the next one it is.
        auto after = std::upper_bound(c.times.begin(), c.times.end(), time);
        // upper_bound finds the first key later than `time`, and the one before it is in force.
        // With keys at 0, 1 and 2 and time 1.25, k is 1, next is 2 and u becomes 0.25. Before the
        // first key k is 0 and u stays 0; from the last key on, next equals k and its value holds.
        std::size_t k = after == c.times.begin() ? 0 : static_cast<std::size_t>(after - c.times.begin()) - 1;
        std::size_t next = std::min(k + 1, c.times.size() - 1);
        float u = 0.f;
        if (next != k && c.interpolation == ClipChannel::Interpolation::Linear && time > c.times[k]) {
            const float span = c.times[next] - c.times[k];
            u = span > 0.f ? mathf::Clamp01((time - c.times[k]) / span) : 0.f;
        }
        // Values lie in one flat list, three or four floats per key: key 1 of a translation starts
        // at 3, of a rotation at 4.
        const float* a = &c.values[k * comps];
        const float* b = &c.values[next * comps];
        JointPose& p = pose[static_cast<std::size_t>(c.joint)];
        if (c.path == ClipChannel::Path::Rotation) {
            // slerp goes the shorter way round, which matters because q and -q are the same
            // rotation and neighbouring keys may differ in sign. With u at 0, as for stepped
            // channels, it gives the first key.
            glm::quat q = glm::slerp(glm::quat(a[3], a[0], a[1], a[2]), glm::quat(b[3], b[0], b[1], b[2]), u);
            p.r = {q.x, q.y, q.z, q.w};
        } else {
            Vector3 v{a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u, a[2] + (b[2] - a[2]) * u};
            (c.path == ClipChannel::Path::Translation ? p.t : p.s) = v;
        }
    }
}

// Moves `a` toward `b` in place: 0 keeps `a`, 1 gives `b`, and a weight that is not finite counts
// as 1. Joints that only the longer pose has are left alone.
void Model::Blend(std::vector<JointPose>& a, const std::vector<JointPose>& b, float w) {
    w = std::isfinite(w) ? mathf::Clamp01(w) : 1.f;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        a[i].t = Vector3::Lerp(a[i].t, b[i].t, w);
        a[i].s = Vector3::Lerp(a[i].s, b[i].s, w);
        glm::quat q = glm::slerp(glm::quat(a[i].r.w, a[i].r.x, a[i].r.y, a[i].r.z),
                                 glm::quat(b[i].r.w, b[i].r.x, b[i].r.y, b[i].r.z), w);
        a[i].r = {q.x, q.y, q.z, q.w};
    }
}

void Model::JointGlobals(const std::vector<JointPose>& pose, std::vector<Matrix4>& out) const {
    out.resize(joints_.size());
    std::vector<glm::mat4> g(joints_.size());
    for (std::size_t i = 0; i < joints_.size(); ++i) {
        const Joint& j = joints_[i];
        // The offset comes first because it holds the plain nodes between the parent joint and
        // this one. A pose that is too short is filled out with the rest pose.
        const glm::mat4 local = ToGlm(j.offset) * PoseMatrix(i < pose.size() ? pose[i] : j.rest);
        // Parents come before their children.
        g[i] = j.parent >= 0 && static_cast<std::size_t>(j.parent) < i ? g[static_cast<std::size_t>(j.parent)] * local
                                                                       : local;
        out[i] = ToArray(g[i]);
    }
}

void Model::SkinMatrices(const std::vector<JointPose>& pose, std::vector<Matrix4>& out) const {
    std::vector<Matrix4> globals;
    JointGlobals(pose, globals);
    // One more than the joints: the last matrix is the identity that vertices without a joint
    // refer to by the number joints_.size().
    out.resize(joints_.size() + 1);
    for (std::size_t i = 0; i < joints_.size(); ++i)
        out[i] = ToArray(ToGlm(globals[i]) * ToGlm(joints_[i].inverseBind));
    out.back() = ToArray(glm::mat4(1.f));
}

}  // namespace eng
