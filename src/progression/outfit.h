// Character looks: the outfit asset, and the component that dresses a model in one.
#pragma once

#include <vector>

#include "platform/core/engine.h"
#include "platform/kinds/render.h"

namespace progression {

class Outfit : public eng::Asset {
    ENG_ASSET(Outfit)
public:
    int hatType = -1;  // index into the model's hats; anything else shows none
    bool glasses = false;
    bool female = false;  // skirt on, hat a little further forward
    int hairType = -1;
    eng::Material* skin = nullptr;
    eng::Material* hatMat = nullptr;
    eng::Material* shirt = nullptr;
    eng::Material* pants = nullptr;
    eng::Material* shoes = nullptr;
    eng::Material* racket = nullptr;
    eng::Material* hair = nullptr;
    void Fields(eng::FieldVisitor& f) override;
};

class ModifyOutfit : public eng::Component {
    ENG_COMPONENT(ModifyOutfit)
public:
    static constexpr float kFemaleHatForward = 0.06f;

    Outfit* outfit = nullptr;
    eng::Ref<eng::Renderer> character;  // the body, a material slot per garment
    eng::Ref<eng::Renderer> racket;
    std::vector<eng::Ref<eng::Renderer>> hatRenderers;
    eng::Ref<eng::SceneObject> glasses;
    std::vector<eng::Ref<eng::SceneObject>> hats;
    std::vector<eng::Ref<eng::SceneObject>> hair;
    eng::Ref<eng::SceneObject> skirt;
    int rendererPantsIndex = 0;
    int rendererShirtIndex = 1;
    int rendererSkinIndex = 2;
    int rendererShoesIndex = 3;
    bool player = false;
    bool dontUpdateOnAwake = false;

    void Fields(eng::FieldVisitor& f) override;
    void OnCreate() override;

    // Dresses the model as opponent look number `index` ("Outfit_" + index).
    void Initialize(int index);
    // Applies `outfit`; `editor` changes the shared materials and leaves the hat where it is.
    void SetOutfit(bool editor);

private:
    void RememberRestPositions();
    std::vector<eng::Vector3> hatRest_;  // each hat's local position as authored
    bool restKnown_ = false;
};

// "Player_3", "Outfit_0": the resource path of a look.
std::string OutfitPath(bool player, int index);

}  // namespace progression
