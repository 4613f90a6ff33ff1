// One-liners on links the scene may leave empty: each does nothing when the link is unset.
#pragma once

#include <string>
#include <utility>

#include "platform/core/engine.h"
#include "platform/kinds/animator.h"
#include "platform/kinds/audio.h"
#include "platform/kinds/render.h"
#include "platform/kinds/ui.h"

namespace match {

inline void Trigger(const eng::Ref<eng::Animator>& a, const char* name) {
    if (eng::Animator* anim = a.get()) anim->SetTrigger(name);
}
inline void Play(const eng::Ref<eng::AudioSource>& a) {
    if (eng::AudioSource* s = a.get()) s->Play();
}
inline void Show(const eng::Ref<eng::SceneObject>& o, bool show) {
    if (eng::SceneObject* obj = o.get()) obj->SetActive(show);
}
// A one-shot effect from its start, moved to where it happens (a stroke's flash at the ball).
inline void FlashAt(const eng::Ref<eng::ParticleSystem>& p, eng::Vector3 at) {
    if (eng::ParticleSystem* s = p.get()) {
        s->transform().SetPosition(at);
        s->Stop();
        s->Play();
    }
}
inline void SetText(const eng::Ref<eng::Label>& l, std::string text) {
    if (eng::Label* label = l.get()) label->text = std::move(text);
}

}  // namespace match
