// Interface feedback: ManagerAudio plays named sounds through one shared source,
// gated by the options panel's "audio" switch, as UiTapSound does each button's tap; ManagerHaptics vibrates the phone,
// gated by its "haptics" switch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/device/bridge.h"
#include "platform/kinds/audio.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"

namespace shell {

struct SoundData {
    std::string soundID;
    eng::AudioClip* soundClip = nullptr;
    void Fields(eng::FieldVisitor& f) {
        f("soundID", soundID);
        f("soundClip", soundClip);
    }
};

class ManagerAudio : public eng::Component {
    ENG_COMPONENT(ManagerAudio)
public:
    std::vector<SoundData> soundData;  // the first entry of an id wins

    void Fields(eng::FieldVisitor& f) override { f("soundData", soundData); }

    // Found through the object "ManagerAudio" when none is cached; nullptr when there is none.
    static ManagerAudio* Current();
    // The shared source; a new object "AudioSource" when the last one is gone.
    static eng::AudioSource* MainSource();

    eng::AudioClip* GetSound(const std::string& _soundID) const;
    // Plays when "audio" is on; a new sound cuts off the one before.
    static void PlaySound(const std::string& _soundID);

    // For tests only: forgets the cached component and source.
    static void ResetForTests();

private:
    static inline eng::Ref<ManagerAudio> current;
    static inline eng::Ref<eng::AudioSource> mainSource;
};

// The tap every button press makes: its object's audio source, played from the
// start at each click while the "audio" switch is on. It rides on "ManagerAudio",
// which lives for the whole run, so a tap that changes the scene is still heard.
class UiTapSound : public eng::Component {
    ENG_COMPONENT(UiTapSound)
public:
    void OnCreate() override;
    void Tap();
};

}  // namespace shell

namespace shell {

// Vibrations through the Android bridge, gated by the options panel's "haptics"
// switch. Init (boot step 7) takes the vibrator handles once; every vibration
// uses them, so nothing vibrates before it.
class ManagerHaptics : public eng::Component {
    ENG_COMPONENT(ManagerHaptics)
public:
    static constexpr long long kPop = 50;
    static constexpr long long kPeek = 100;
    static constexpr int kFirstEffectApi = 26;  // VibrationEffect exists from here on

    static void Init();
    // The Android API level from the operating-system text; 0 off Android.
    static int AndroidVersion();
    // The two characters after the first "API-" as a decimal number; 0 when there are none.
    static int ParseApiLevel(std::string_view operatingSystem);

    static void VibratePop();
    static void VibratePeek();
    static void VibrateNope();
    static void Vibrate();
    static void VibrateAndroid(long long milliseconds);
    static void VibrateAndroid(const std::vector<long long>& pattern, int repeat);
    static bool HasVibrator();

    // For tests only: the handles dropped, as at process start.
    static void ResetForTests();

private:
    // The bridge whose handles Init took; another engine (a test's) means none.
    static eng::AndroidBridge* Handles();
    static bool Enabled();
    static inline eng::Engine* handlesOf = nullptr;
    static inline bool vibrationEffect = false;
};

}  // namespace shell
