// Privacy screens: the legacy cookie notice and the privacy control that reopens
// the consent layer.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/fields.h"

namespace shell {

// The privacy control: a settings button reveals an arrow and a privacy button;
// the privacy button reopens the consent layer.
class UI_GDPR : public eng::Component {
    ENG_COMPONENT(UI_GDPR)
public:
    UI_GDPR();

    eng::Ref<eng::SceneObject> arrowGDPR;   // empty: the first child
    eng::Ref<eng::SceneObject> buttonGDPR;  // empty: the second child

    void Fields(eng::FieldVisitor& f) override {
        f("arrowGDPR", arrowGDPR);
        f("buttonGDPR", buttonGDPR);
    }

    eng::SceneObject* ArrowGDPR();
    eng::SceneObject* ButtonGDPR();
    void OnClickSettings();
    void OnClickGDPR();

private:
    eng::SceneObject* Child(eng::Ref<eng::SceneObject>& field, std::size_t index);
};

}  // namespace shell

namespace shell {

// The legacy cookie notice. In the United States it closes itself while "cookie"
// is not yet set; elsewhere accept reveals Continue, which records the answer.
class UI_Cookie : public eng::Component {
    ENG_COMPONENT(UI_Cookie)
public:
    UI_Cookie();

    eng::Ref<eng::SceneObject> buttonContinue;  // hidden until accept

    void Fields(eng::FieldVisitor& f) override { f("buttonContinue", buttonContinue); }

    void Init();
    void OnClickPP();
    void OnClickAccept();
    void OnClickContinue();
    eng::Routine ContinueRoutine();
};

}  // namespace shell
