/*
 * Sends the partner ping and takes the user's id from the answer. SetupAdvId encrypts the
 * advertising id and sends a ping at once, while CallApi schedules one through Invoke; both end in
 * RequestRoutine, which reads the settings again and uses either HTTP or the local service. An id
 * from the answer is saved after it has been extracted, checked for length and control characters,
 * and accepted by the save store. A successful scheduled ping also opens the balance popup, whose
 * content hides it again after three seconds.
 */
#include "services/zorvane.h"

#include <vector>

#include "persistence/save_store.h"
#include "platform/base/log.h"
#include "platform/core/class_state.h"
#include "platform/device/crypto.h"
#include "platform/device/device.h"
#include "platform/device/http.h"
#include "platform/kinds/animator.h"
#include "platform/services/local/online_local.h"
#include "shell/settings.h"

namespace services {

// Kept for the whole run; ResetAll clears it for a fresh start in the same process.
const eng::ClassState kManagerZorvaneState{"ManagerZorvane", &ManagerZorvane::ResetForTests};

using persistence::ManagerSave;

namespace {
// RequestRoutine replaces the marked part with the game's name when it builds the request.
constexpr const char* kPingPath = "/games_api/##game-slug##/ping";

// Allows names, ports and bracketed IPv6 addresses. A slash, an at sign or a question mark is
// refused, so the host setting cannot add a path, user part or query to the URL.
bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '[' || c == ']';
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the mark is not
    // expanded again. The mark itself must not be empty, since an empty string matches at each
    // position.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}
}  // namespace

ManagerZorvane* ManagerZorvane::Instance() {
    if (ManagerZorvane* cached = instance.get()) return cached;
    eng::SceneObject* o = eng::Find("ManagerZorvane");
    instance = o ? o->GetComponent<ManagerZorvane>() : nullptr;
    return instance.get();
}

bool ManagerZorvane::IsZorvane() { return ManagerSave::ZorvaneID() != "-1"; }

// An empty result stands for no usable host. One character outside the permitted set rejects the
// whole text: "a/b" gives "", not a URL for "a".
std::string ManagerZorvane::PingUrlForHost(const std::string& host) {
    if (host.empty()) return "";
    for (char c : host)
        if (!IsHostChar(c)) return "";
    return "https://" + host + kPingPath;
}

void ManagerZorvane::ReadSettings() {
    shell::Settings* s = shell::Settings::Instance();
    std::string host = s ? s->partnerApiHost : "";
    url = PingUrlForHost(host);
    // An unset host is not an error, as the local service answers then; a host that is set but
    // malformed is reported.
    if (!host.empty() && url.empty())
        eng::Log::Error("ManagerZorvane: the partner host \"" + host + "\" is not a host name; pings cannot be sent");
    publicKey = s ? s->partnerPublicKey : "";
}

void ManagerZorvane::OnCreate() {
    RegisterCall("PostAPICall", [this] { PostAPICall(); });
    RegisterCall("ClickDownload", [this] { ClickDownload(); });
    // A scene that brings its own balance popup lends it to the manager that runs the
    // whole run, so the popup shows over that scene.
    ManagerZorvane* running = Instance();
    // The popup is lent just when the running manager has none, so one it already holds is not
    // replaced.
    if (running && running != this && popUpBalance.get() && !running->popUpBalance.get())
        running->popUpBalance = popUpBalance;
    if (running && running != this && popUp20Minutes.get() && !running->popUp20Minutes.get())
        running->popUp20Minutes = popUp20Minutes;
}

std::string ManagerZorvane::GetAndroidAdvertiserId() {
    return eng::Engine::Current().extension<eng::Device>().AdvertisingId();
}

// The cipher text is binary, so it is Base64-encoded to fit into a header. A failed encryption is
// logged and gives an empty string.
std::string ManagerZorvane::RsaEncryptWithPublic(const std::string& clearText, const std::string& key) {
    std::string cipher, error;
    if (!eng::RsaEncryptPkcs1(clearText, key, cipher, error)) {
        eng::Log::Error("ManagerZorvane: cannot encrypt the advertising id: " + error);
        return "";
    }
    return eng::Base64Encode(cipher);
}

void ManagerZorvane::SetupAdvId() {
    ReadSettings();
    advId = GetAndroidAdvertiserId();
    if (!advId.empty() && publicKey.empty()) {
        // Nothing to encrypt with: the ping goes out without the id. Only a build that
        // talks to the real service (a host is set) is missing something.
        shell::Settings* s = shell::Settings::Instance();
        const std::string line = "ManagerZorvane: no partner public key is set, the ping carries no advertising id";
        if (s && !s->partnerApiHost.empty())
            eng::Log::Error(line);
        else
            eng::Log::Info(line);
    } else if (!advId.empty()) {
        // The result is kept, and the pings sent later by PostAPICall reuse it without encrypting
        // again.
        encodedId = RsaEncryptWithPublic(advId, publicKey);
    }
    // The false argument keeps the balance popup closed for this first ping.
    if (ManagerZorvane* m = Instance())
        m->StartRoutine(m->RequestRoutine(encodedId, false));
    else
        eng::Log::Error("ManagerZorvane: no \"ManagerZorvane\" object, the ping is not sent");
    std::string saved = ManagerSave::ZorvaneID();
    if (saved != "-1") eng::Log::Info("EXISTING ID: " + saved);
}

void ManagerZorvane::CallApi() {
    ManagerZorvane* m = Instance();
    if (!m) {
        eng::Log::Error("ManagerZorvane: no \"ManagerZorvane\" object, the ping is not sent");
        return;
    }
    // Invoke finds the method by the name registered in OnCreate, so both texts have to match.
    m->Invoke("PostAPICall", timerBeforePopupUpdateBalance);
}

void ManagerZorvane::PostAPICall() { StartRoutine(RequestRoutine(encodedId, true)); }

void ManagerZorvane::CallBalancePopUp() {
    if (ManagerZorvane* m = Instance()) m->SpawnPopUpBalance();
}

void ManagerZorvane::SpawnPopUpBalance() {
    eng::SceneObject* popup = popUpBalance.get();
    if (!popup) {
        eng::Log::Warning("ManagerZorvane: no balance popup in this scene");
        return;
    }
    // The panel is activated first, so the animation and the countdown start on an active object.
    if (!popup->activeInHierarchy()) popup->SetActive(true);
    if (auto* anim = popup->GetComponent<eng::LegacyAnimation>()) anim->Play();
    // Every show is a full one: the content's three seconds start again.
    if (auto* content = popup->GetComponentInChildren<UIElement_PopUpBalance>(true)) content->Restart();
}

// Drops closing braces, then takes the text between the first colon and the second, or up to the
// end if there is no second: {"id":42} gives 42 and a:b:c gives b. Quotes and spaces are kept.
// Without a colon it returns false and leaves id unchanged.
bool ManagerZorvane::ExtractId(const std::string& body, std::string& id) {
    std::string text;
    text.reserve(body.size());
    for (char c : body)
        if (c != '}') text += c;
    std::size_t first = text.find(':');
    if (first == std::string::npos) return false;
    std::size_t second = text.find(':', first + 1);
    id = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    return true;
}

// Returns the reason for refusing the id, or an empty string when there is none. The length is
// counted in bytes, and exactly kMaxIdLength still passes.
std::string ManagerZorvane::IdProblem(const std::string& id) {
    if (id.size() > kMaxIdLength)
        return "it is " + std::to_string(id.size()) + " characters long, more than " + std::to_string(kMaxIdLength);
    for (char c : id) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters; the cast lets UTF-8 text through.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return "it holds a control character";
    }
    return "";
}

// The text is taken by value because the routine outlives the call that starts it; a reference
// could dangle after the co_await.
eng::Routine ManagerZorvane::RequestRoutine(std::string _autho, bool _displayPopup) {
    ReadSettings();
    shell::Settings* s = shell::Settings::Instance();
    eng::HttpRequestOptions req;
    req.method = "POST";
    req.url = url.empty() ? "" : ReplaceAll(url, "##game-slug##", s ? s->gameName : "");
    req.headers = {{"Authorization", _autho}};
    if (s) {
        req.caBundle = s->caBundle;
        req.totalTimeout = s->httpTimeout;
    }
    // A build that names no host is answered by the local stand-in of the service.
    const bool local = !s || s->partnerApiHost.empty();
    // The request is the local handle: it is let go however this routine ends.
    eng::HttpRequest request = local ? eng::Engine::Current().extension<eng::local::LocalOnlineServices>().Ping()
                                     : eng::Http::Send(std::move(req));
    co_await request;
    // The reference stays valid because request is a local of the routine and lives until it ends.
    const eng::HttpResponse& r = request.response();
    if (r.result != eng::HttpResult::Success) {
        // With an unusable host the message names the setting instead of the transport error that
        // an empty URL leads to.
        eng::Log::Error(!local && url.empty() ? "no usable partner service host is set" : r.error);
        _requestResult = "Request Error";
        co_return;
    }
    eng::Log::Info("Response: " + r.body);
    eng::Log::Info(std::string("Result: ") + eng::HttpResultName(r.result));
    _requestResult = "Request Ok";
    // The popup depends on the request's success alone, so it also opens when the id in the answer
    // is refused further down.
    if (_displayPopup) CallBalancePopUp();
    std::string id;
    // An answer without a colon carries no id, and the saved one stays as it was.
    if (!ExtractId(r.body, id)) co_return;
    if (std::string why = IdProblem(id); !why.empty()) {
        eng::Log::Error("ManagerZorvane: the id in the answer is refused: " + why);
        co_return;
    }
    if (!ManagerSave::IsStorableValue(id)) {
        // A hostile or broken answer must not reach the save string.
        ManagerSave::SetZorvaneID(id);  // logs the refusal
        co_return;
    }
    eng::Log::Info("NEW ID SAVED: " + id);
    ManagerSave::SetZorvaneID(id);
    hasRecievedID = true;
}

void ManagerZorvane::ResetForTests() {
    instance.Reset();
    url.clear();
    publicKey.clear();
    advId.clear();
    encodedId.clear();
    _requestResult.clear();
    timerBeforePopupUpdateBalance = 0.f;
    hasRecievedID = false;
    isInit = false;
    currentTimer = 0.f;
}

void UIElement_PopUpBalance::OnFirstRun() {
    // SpawnPopUpBalance may already have called Restart; starting again here would set the running
    // countdown back.
    if (!started_) Restart();
}

void UIElement_PopUpBalance::Restart() {
    started_ = true;
    // The old countdown has to stop first: a popup shown again after 2 seconds would otherwise
    // vanish 1 second later instead of after a full 3.
    StopAllRoutines();
    StartRoutine(HideLater());
}

eng::Routine UIElement_PopUpBalance::HideLater() {
    co_await eng::Seconds(3.0);
    // The popup belongs to the manager of the whole run and shows again after the
    // next advert: it is hidden, not destroyed. Content without a panel above it goes.
    if (eng::Transform* panel = gameObject().transform().parent())
        panel->gameObject().SetActive(false);
    else
        eng::Destroy(&gameObject());
}

}  // namespace services
