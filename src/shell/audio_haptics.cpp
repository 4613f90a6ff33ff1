#include "shell/audio_haptics.h"

#include "persistence/save_store.h"

namespace shell {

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

}  // namespace shell
