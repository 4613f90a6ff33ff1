#include "shell/consent_screens.h"

#include "shell/loader.h"

namespace shell {

UI_GDPR::UI_GDPR() {
    RegisterCall("OnClickSettings", [this] { OnClickSettings(); });
    RegisterCall("OnClickGDPR", [this] { OnClickGDPR(); });
}

eng::SceneObject* UI_GDPR::Child(eng::Ref<eng::SceneObject>& field, std::size_t index) {
    if (!field) {
        eng::Transform* child = transform().GetChild(index);
        field = child ? &child->gameObject() : nullptr;
    }
    return field.get();
}

eng::SceneObject* UI_GDPR::ArrowGDPR() { return Child(arrowGDPR, 0); }
eng::SceneObject* UI_GDPR::ButtonGDPR() { return Child(buttonGDPR, 1); }

void UI_GDPR::OnClickSettings() {
    for (eng::SceneObject* part : {ArrowGDPR(), ButtonGDPR()})
        if (part) part->SetActive(!part->activeInHierarchy());
}

void UI_GDPR::OnClickGDPR() { Loader::ShowFirstLayer(); }

}  // namespace shell
