// Any bytes as a glTF binary model: loaded and posed, or refused with one line.
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/kinds/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto model = eng::Model::FromBytes(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!model) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    // What loaded can be posed by every clip, and every vertex names a joint the pose has.
    std::vector<eng::JointPose> pose;
    std::vector<eng::Matrix4> skin;
    for (const eng::AnimationClip& clip : model->clips()) {
        model->Sample(clip, clip.length * 0.5f, true, pose);
        model->SkinMatrices(pose, skin);
    }
    model->SkinMatrices(model->RestPose(), skin);
    for (const eng::ModelMesh& m : model->meshes()) {
        for (const eng::ModelVertex& v : m.vertices)
            for (float j : v.joints)
                if (!(j >= 0.f && j < static_cast<float>(skin.size()))) __builtin_trap();
        for (std::uint32_t i : m.indices)
            if (i >= m.vertices.size()) __builtin_trap();
    }
    return 0;
}
