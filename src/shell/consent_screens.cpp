/*
 * Switches parts of the privacy control and the cookie notice on and off in answer to named calls.
 * The notice ends the same way whether the region closes it or the player presses Continue: one
 * routine saves "cookie" and then hides it. The privacy control saves nothing itself and hands
 * over to Loader.
 */
#include "shell/consent_screens.h"

#include "persistence/save_store.h"
#include "platform/device/device.h"
#include "platform/device/url.h"
#include "shell/loader.h"
#include "shell/settings.h"

namespace shell {

UI_GDPR::UI_GDPR() {
    RegisterCall("OnClickSettings", [this] { OnClickSettings(); });
    RegisterCall("OnClickGDPR", [this] { OnClickGDPR(); });
}

eng::SceneObject* UI_GDPR::Child(eng::Ref<eng::SceneObject>& field, std::size_t index) {
    // An empty field is filled from the child at this index and kept for later calls. With no such
    // child the result is null and the next call looks again.
    if (!field) {
        eng::Transform* child = transform().GetChild(index);
        field = child ? &child->gameObject() : nullptr;
    }
    return field.get();
}

eng::SceneObject* UI_GDPR::ArrowGDPR() { return Child(arrowGDPR, 0); }
eng::SceneObject* UI_GDPR::ButtonGDPR() { return Child(buttonGDPR, 1); }

void UI_GDPR::OnClickSettings() {
    // Each part flips from its own visible state, so a missing one does not stop the other.
    for (eng::SceneObject* part : {ArrowGDPR(), ButtonGDPR()})
        if (part) part->SetActive(!part->activeInHierarchy());
}

void UI_GDPR::OnClickGDPR() { Loader::ShowFirstLayer(); }

UI_Cookie::UI_Cookie() {
    RegisterCall("Init", [this] { Init(); });
    RegisterCall("OnClickPP", [this] { OnClickPP(); });
    RegisterCall("OnClickAccept", [this] { OnClickAccept(); });
    RegisterCall("OnClickContinue", [this] { OnClickContinue(); });
}

void UI_Cookie::Init() {
    gameObject().SetActive(true);
    if (eng::SceneObject* c = buttonContinue.get()) c->SetActive(false);
    // A region that cannot be told ("") never closes the notice by itself.
    std::string region = eng::Engine::Current().extension<eng::Device>().Region();
    if (region == "US" && !persistence::ManagerSave::GetBool("cookie", false)) StartRoutine(ContinueRoutine());
}

void UI_Cookie::OnClickPP() {
    if (Settings* s = Settings::Instance()) eng::Application::OpenURL(s->URLPrivacy());
}

// Only reveals Continue; nothing is saved until that is pressed.
void UI_Cookie::OnClickAccept() {
    if (eng::SceneObject* c = buttonContinue.get()) c->SetActive(true);
}

void UI_Cookie::OnClickContinue() { StartRoutine(ContinueRoutine()); }

eng::Routine UI_Cookie::ContinueRoutine() {
    co_await eng::NextFrame();
    persistence::ManagerSave::SetBool("cookie", true, true);
    gameObject().SetActive(false);
}

}  // namespace shell
