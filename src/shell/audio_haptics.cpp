/*
 * Plays interface sounds and phone vibrations, each behind a saved switch that counts as off until
 * it is set. A named sound goes from the switch to the cached manager, its sound list and one
 * shared source, while a button tap uses the source on its own object. Vibrations need Init to
 * have run for the current engine, and the API level picks the newer or older bridge call.
 */
#include "shell/audio_haptics.h"

#include "persistence/save_store.h"
#include "platform/core/class_state.h"
#include "platform/kinds/ui.h"

namespace shell {

// Kept for the whole run; ResetAll clears them for a fresh start in the same process.
const eng::ClassState kManagerAudioState{"ManagerAudio", &ManagerAudio::ResetForTests};
const eng::ClassState kManagerHapticsState{"ManagerHaptics", &ManagerHaptics::ResetForTests};

ManagerAudio* ManagerAudio::Current() {
    if (ManagerAudio* c = current.get()) return c;
    eng::SceneObject* o = eng::Find("ManagerAudio");
    current = o ? o->GetComponent<ManagerAudio>() : nullptr;
    return current.get();
}

eng::AudioSource* ManagerAudio::MainSource() {
    if (eng::AudioSource* s = mainSource.get()) return s;
    eng::SceneObject* o = eng::CreateObject("AudioSource");
    mainSource = o->AddComponent<eng::AudioSource>();
    return mainSource.get();
}

eng::AudioClip* ManagerAudio::GetSound(const std::string& _soundID) const {
    for (const SoundData& s : soundData)
        if (s.soundID == _soundID) return s.soundClip;
    return nullptr;
}

void ManagerAudio::PlaySound(const std::string& _soundID) {
    if (!persistence::ManagerSave::GetBool("audio", false)) return;
    ManagerAudio* manager = Current();
    eng::AudioClip* clip = manager ? manager->GetSound(_soundID) : nullptr;
    // The clip is looked up before the source, so an unknown id neither cuts off the sound that is
    // playing nor creates a source object.
    if (!clip) return;
    eng::AudioSource* source = MainSource();
    source->Stop();
    source->clip = clip;
    source->Play();
}

void ManagerAudio::ResetForTests() {
    current.Reset();
    mainSource.Reset();
}

void UiTapSound::OnCreate() {
    eng::Engine::Current().extension<eng::UIEvents>().WatchClicks(*this, [this](eng::Button&) { Tap(); });
}

// Uses this object's own source rather than the shared one, so a tap does not cut off a sound
// started by PlaySound.
void UiTapSound::Tap() {
    // Read without creating it: a switch never set is off, and a tap must not save anything.
    if (!persistence::ManagerSave::GetVar("audio") || !persistence::ManagerSave::GetBool("audio", false)) return;
    if (eng::AudioSource* s = GetComponent<eng::AudioSource>()) {
        s->Stop();
        s->Play();
    }
}

}  // namespace shell

namespace shell {

void ManagerHaptics::Init() {
    eng::Engine& engine = eng::Engine::Current();
    handlesOf = &engine;
    vibrationEffect = AndroidVersion() >= kFirstEffectApi;
}

eng::AndroidBridge* ManagerHaptics::Handles() {
    eng::Engine* engine = eng::Engine::CurrentOrNull();
    // Only the engine's address is compared, so one that is already gone is never read through
    // handlesOf.
    if (!engine || engine != handlesOf) return nullptr;
    return &engine->extension<eng::AndroidBridge>();
}

// Reads at most two characters and stops at the first that is no digit: "API-33" gives 33, "API-9
// " gives 9, and text ending in "API-" gives 0.
int ManagerHaptics::ParseApiLevel(std::string_view os) {
    auto at = os.find("API-");
    if (at == std::string_view::npos || at + 4 >= os.size()) return 0;
    std::string_view digits = os.substr(at + 4, 2);
    int level = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        level = level * 10 + (c - '0');
    }
    return level;
}

int ManagerHaptics::AndroidVersion() {
    eng::Engine* engine = eng::Engine::CurrentOrNull();
    if (!engine) return 0;
    return ParseApiLevel(engine->extension<eng::AndroidBridge>().OperatingSystem());
}

bool ManagerHaptics::Enabled() { return persistence::ManagerSave::GetBool("haptics", false); }

void ManagerHaptics::VibratePop() {
    if (Enabled()) VibrateAndroid(kPop);
}

void ManagerHaptics::VibratePeek() {
    if (Enabled()) VibrateAndroid(kPeek);
}

void ManagerHaptics::VibrateNope() {
    // Wait 0 ms, buzz 50, pause 50, buzz 50: two short pulses in 150 ms. The -1 means the pattern
    // is not repeated.
    if (Enabled()) VibrateAndroid({0, 50, 50, 50}, -1);
}

void ManagerHaptics::Vibrate() {
    if (!Enabled()) return;
    if (eng::AndroidBridge* bridge = Handles()) bridge->VibrateDefault();
}

// Neither overload reads the "haptics" switch; a caller has to check it first, as the methods
// above do.
void ManagerHaptics::VibrateAndroid(long long milliseconds) {
    eng::AndroidBridge* bridge = Handles();
    if (!bridge) return;
    // Here -1 asks for the device's default strength. Below level 26 the older call is used, which
    // takes no strength.
    if (AndroidVersion() > 25 && vibrationEffect)
        bridge->VibrateOneShot(milliseconds, -1);
    else
        bridge->Vibrate(milliseconds);
}

void ManagerHaptics::VibrateAndroid(const std::vector<long long>& pattern, int repeat) {
    eng::AndroidBridge* bridge = Handles();
    if (!bridge) return;
    if (AndroidVersion() > 25 && vibrationEffect)
        bridge->VibrateWaveform(pattern, repeat);
    else
        bridge->Vibrate(pattern, repeat);
}

bool ManagerHaptics::HasVibrator() {
    eng::AndroidBridge* bridge = Handles();
    return bridge && bridge->HasVibrator();
}

void ManagerHaptics::ResetForTests() {
    handlesOf = nullptr;
    vibrationEffect = false;
}

}  // namespace shell
