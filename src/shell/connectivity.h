// The no-internet panel: shown while the device has had no network for more than
// three seconds of game time.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/fields.h"

namespace shell {

class ManagerWifi : public eng::Component {
    ENG_COMPONENT(ManagerWifi)
public:
    static constexpr float kGrace = 3.f;  // seconds offline before the panel shows

    eng::Ref<eng::SceneObject> menuNoInternet;
    float internetCounter = 0.f;

    void Fields(eng::FieldVisitor& f) override { f("menuNoInternet", menuNoInternet); }
    void OnCreate() override;
    void OnTick() override { CheckInternet(); }
    void CheckInternet();
};

}  // namespace shell
