/*
 * Checks the fields of two model components as they are read, then picks, advances and blends the
 * animation clips that an Animator's parameters call for. Update settles which clip is current,
 * which one is fading out and how far the fade has gone; Pose reads that state without changing
 * it, so Update comes first in a frame.
 */
#include "platform/kinds/model_renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/core/registry.h"
#include "platform/core/scene_data.h"
#include "platform/kinds/animator.h"

namespace eng {
namespace {

// A model names a file below the asset folder: never above it, never absolute.
// Where the engine draws, the file is read from here on (see Model::Prefetch).
void CheckModelPath(const Component& c, const std::string& path) {
    if (path.empty()) return;
    // Any ".." is refused, even inside a file name such as "a..b.glb".
    const bool below =
        path.front() != '/' && path.find("..") == std::string::npos && path.find('\\') == std::string::npos;
    const bool glb = path.size() > 4 && path.compare(path.size() - 4, 4, ".glb") == 0;
    if (!below || !glb)
        throw LoadError("object \"" + c.gameObject().Path() + "\", component \"" + c.TypeName() +
                        "\", field \"model\": \"" + path + "\" must be a .glb file below the asset folder");
    if (Engine* e = Engine::CurrentOrNull(); e && e->drawn())
        Model::Prefetch((std::filesystem::path(e->assetRoot()) / path).string());
}

bool Holds(const Animator& a, const ClipRule& r) {
    if (!r.state.empty() && a.currentState() != r.state) return false;
    // A missing parameter fails a rule that wants it true, but passes one that wants it false.
    for (const std::string& b : r.bools)
        if (!a.HasParameter(b) || !a.GetBool(b)) return false;
    for (const std::string& b : r.notBools)
        if (a.HasParameter(b) && a.GetBool(b)) return false;
    // Compared as floats, so an `equals` of 1.5 matches no integer; the float test below allows
    // 0.01 either way.
    if (!r.whenInt.empty() && (!a.HasParameter(r.whenInt) || static_cast<float>(a.GetInteger(r.whenInt)) != r.equals))
        return false;
    if (!r.whenFloat.empty() && (!a.HasParameter(r.whenFloat) || std::abs(a.GetFloat(r.whenFloat) - r.equals) > 0.01f))
        return false;
    return true;
}

}  // namespace

void ModelRenderer::Fields(FieldVisitor& f) {
    f("model", model);
    f("meshes", meshes);
    f("rest", rest);
    Renderer::Fields(f);
    CheckModelPath(*this, model);
}

void ModelClips::Fields(FieldVisitor& f) {
    f("model", model);
    f("clips", clips);
    f("crossfade", crossfade);
    f("mirror", mirror);
    f("layer", layer);
    f("baked", baked);
    CheckModelPath(*this, model);
    // Written as a negated comparison so that NaN fails it too. A speed of 0 is kept and freezes
    // the clip.
    if (!(crossfade >= 0.f) || !std::isfinite(crossfade)) crossfade = 0.f;
    for (ClipRule& r : clips)
        if (!(r.speed >= 0.f) || !std::isfinite(r.speed)) r.speed = 1.f;
}

// --- the clip player

void ClipPlayer::Start(const Playing& next, float crossfade) {
    // Only two clips are kept: a start in mid-fade drops the older one and fades from the newer.
    before_ = now_;
    now_ = next;
    fadeSeconds_ = crossfade;
    // With nothing playing before, the new clip starts at full weight.
    fade_ = crossfade > 0.f && !before_.clip.empty() ? 0.f : 1.f;
}

void ClipPlayer::Update(const Animator& a, const ModelClips& mc, const Model& model, float dt) {
    if (!std::isfinite(dt) || dt < 0.f) dt = 0.f;
    const std::vector<ClipRule>& rules = mc.clips;
    counts_.resize(rules.size(), 0);
    // Triggers fired since the last frame; on first sight, earlier firings are history.
    int fired = -1;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].trigger.empty() || !a.HasParameter(rules[i].trigger)) continue;
        const int n = a.TriggerCount(rules[i].trigger);
        // Only the parameter conditions are passed on, so a rule's state does not restrict its
        // trigger. The first rule in the list wins.
        if (seen_ && n > counts_[i] && fired < 0 &&
            Holds(a, ClipRule{"", "", "", rules[i].bools, rules[i].notBools, rules[i].whenInt, rules[i].whenFloat,
                              rules[i].equals}))
            fired = static_cast<int>(i);
        // Recorded even when the conditions fail, so a refused firing is not played later.
        counts_[i] = n;
    }
    seen_ = true;

    auto speedOf = [&](int rule) {
        return rule >= 0 && static_cast<std::size_t>(rule) < rules.size() ? rules[static_cast<std::size_t>(rule)].speed
                                                                          : 1.f;
    };
    now_.time += dt * speedOf(now_.rule);
    // The outgoing clip keeps moving at its own rule's speed during the fade.
    before_.time += dt * speedOf(before_.rule);
    // With a crossfade of 0.2 s and frames of 0.05 s, the fade takes four frames.
    if (fade_ < 1.f) fade_ = fadeSeconds_ > 0.f ? std::min(1.f, fade_ + dt / fadeSeconds_) : 1.f;

    if (fired >= 0) {
        Start({fired, rules[static_cast<std::size_t>(fired)].clip, 0.f, true}, mc.crossfade);
        return;
    }
    // A trigger's clip plays to its end.
    if (now_.once) {
        const AnimationClip* c = model.FindClip(now_.clip);
        // A clip the model lacks falls through, so it cannot block the rules below.
        if (c && now_.time < c->length) return;
    }
    int holding = -1;
    // List order is priority: the first rule that holds is taken.
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (rules[i].trigger.empty() && Holds(a, rules[i])) {
            holding = static_cast<int>(i);
            break;
        }
    // The same rule still holding carries on without restarting its clip.
    if (holding == now_.rule && !now_.once) return;
    if (holding < 0) {
        Start(Playing{}, mc.crossfade);
        return;
    }
    Start({holding, rules[static_cast<std::size_t>(holding)].clip, 0.f, false}, mc.crossfade);
}

void ClipPlayer::Pose(const Model& model, std::vector<JointPose>& out, const std::vector<JointPose>* base) const {
    auto sample = [&](const Playing& p, std::vector<JointPose>& pose) {
        // A base with a different joint count is ignored for the rest pose.
        pose = base && base->size() == model.joints().size() ? *base : model.RestPose();
        if (const AnimationClip* c = p.clip.empty() ? nullptr : model.FindClip(p.clip))
            model.SampleOver(*c, p.time, !p.once, pose);
    };
    sample(now_, out);
    if (fade_ < 1.f) {
        std::vector<JointPose> from;
        sample(before_, from);
        // Blend writes into its first argument, hence the swap; at a fade of 0.25 the old clip
        // still has three quarters of the weight.
        Model::Blend(from, out, fade_);
        out.swap(from);
    }
}

void RegisterModelComponents(ComponentRegistry& r) {
    r.Register<ModelRenderer>();
    r.Register<ModelClips>();
}

}  // namespace eng
