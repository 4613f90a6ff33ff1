// The partner reward service client. At boot it reads the advertising id,
// encrypts it with the service's public key and pings the service, which
// answers with the player's partner id; a device that ever got one is a partner
// user. After adverts the orchestrator asks for another ping (CallApi), which
// also shows the balance popup.
//
// The host, the public key and the CA bundle are build settings; nothing is
// built in. With no host the local stand-in of the service answers (its delay,
// answer and failure are settings too).
//
// The play-time window (the 20-minute counter, the restricted ad units and the
// invitation popup) belongs to this class as well and is added beside it: see
// the marked place below.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/core/fields.h"

namespace services {

class ManagerZorvane : public eng::Component {
    ENG_COMPONENT(ManagerZorvane)
public:
    // The balance popup panel; it carries a one-shot animation.
    eng::Ref<eng::SceneObject> popUpBalance;

    void Fields(eng::FieldVisitor& f) override {
        f("popUpBalance", popUpBalance);
        f("popUp20Minutes", popUp20Minutes);
    }

    // --- class-wide state, for the whole run
    static inline eng::Ref<ManagerZorvane> instance;
    static inline std::string url;        // the ping endpoint, from the settings' host
    static inline std::string publicKey;  // PEM, from the settings
    static inline std::string advId;
    static inline std::string encodedId;
    static inline std::string _requestResult;  // "", "Request Ok" or "Request Error"
    static inline float timerBeforePopupUpdateBalance = 0.f;
    static inline bool hasRecievedID = false;

    // The cached manager; found through the object "ManagerZorvane" on first use.
    static ManagerZorvane* Instance();
    // The saved partner id is not "-1".
    static bool IsZorvane();
    static bool HasRecievedID() { return hasRecievedID; }

    // Boot: reads and encrypts the advertising id and sends the first ping.
    static void SetupAdvId();
    // A ping with the balance popup, on the next frame.
    static void CallApi();
    static void CallBalancePopUp();
    // "" when the device has none.
    static std::string GetAndroidAdvertiserId();
    // Base64 of the RSA cipher text; "" (with the error logged) when the key cannot be used.
    static std::string RsaEncryptWithPublic(const std::string& clearText, const std::string& publicKey);
    static const std::string& GetAdID() { return advId; }
    static const std::string& GetRequestStatus() { return _requestResult; }
    // The ping address for a host: "https://HOST/games_api/##game-slug##/ping"; "" for no host
    // or one that is not a plain host[:port].
    static std::string PingUrlForHost(const std::string& host);
    // The id in an answer: every "}" removed, the text split at ":", the second piece as it
    // is (quotes included). False when there is no second piece.
    static bool ExtractId(const std::string& body, std::string& id);
    // Why an extracted id is not kept ("" when it is fine): longer than kMaxIdLength or
    // holding a control character. Ids with the save store's separators are refused by the store.
    static constexpr std::size_t kMaxIdLength = 256;
    static std::string IdProblem(const std::string& id);

    void OnCreate() override;
    void PostAPICall();
    void SpawnPopUpBalance();
    eng::Routine RequestRoutine(std::string _autho, bool _displayPopup);

    // --- the play-time window: whole minutes of play in a 12-hour window on the
    // wall clock ("ZorvReset", "ZorvTimer"); at 20 the restricted ad units and, for
    // partner users, the invitation popup.
    static constexpr int baseT = 20;
    static constexpr long long kWindowSeconds = 43200;
    static constexpr const char* kPackage = "com.zorvane.app";
    // The invitation popup; it carries a one-shot animation and a download button bound to ClickDownload.
    eng::Ref<eng::SceneObject> popUp20Minutes;
    static inline bool isInit = false;
    static inline float currentTimer = 0.f;

    // Boot: runs InitZorvane.
    static void Init();
    static void InitZorvane();
    // A new window when the saved one began more than 12 hours ago.
    static void CheckResetTimer();
    // Restricted units from 20 minutes on, the normal ones below.
    static void CheckRestrictWaterfall();
    static void Call20MinutesPopUp();
    void OnTick() override { CheckZorvaneTimer(); }
    void CheckZorvaneTimer();
    void SpawnPopUp20Minutes();
    void ClickDownload();
    // Starts the partner app, or opens its store page when it is not installed.
    static void TryOpenZorvane();

    // For tests only: the class-wide state as at process start.
    static void ResetForTests();

private:
    // url and publicKey from the settings, read before each use so a settings file applies.
    static void ReadSettings();
};

// On the balance popup's content: hides the popup (its parent) three game seconds
// after it shows, so the same popup can show again after the next advert.
class UIElement_PopUpBalance : public eng::Component {
    ENG_COMPONENT(UIElement_PopUpBalance)
public:
    void OnFirstRun() override;
    // The three seconds from now.
    void Restart();

private:
    eng::Routine HideLater();
    bool started_ = false;
};

}  // namespace services
