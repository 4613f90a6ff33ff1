/*
 * Dresses a character model in a look loaded by number from the resources. A component picks its
 * look from the stored preferences on creation, or is given an opponent number through Initialize;
 * both end in SetOutfit, which swaps materials and switches hair, hat, skirt and glasses on or
 * off. Hat rest positions are recorded before the first change, because later outfits are placed
 * relative to them.
 */
#include "progression/outfit.h"

#include "platform/base/log.h"
#include "platform/core/resources.h"

namespace progression {
using namespace eng;

std::string OutfitPath(bool player, int index) { return (player ? "Player_" : "Outfit_") + std::to_string(index); }

namespace {
// A look that is not there is no error: the model keeps what it wears.
Outfit* LoadOutfit(const std::string& path) {
    Resources& res = Engine::Current().resources();
    return res.Exists(path) ? res.Load<Outfit>(path) : nullptr;
}

void SetMaterial(Renderer* r, Material* m, bool shared) {
    if (!r || !m) return;
    if (shared) {
        r->SetSharedMaterial(m);
    } else {
        // Only the first slot is replaced; the renderer's other materials are written back as they
        // were. An empty list is grown to one slot first, so that index 0 exists.
        std::vector<Material*> list = r->sharedMaterials();
        if (list.empty()) list.resize(1);
        list[0] = m;
        r->SetMaterials(list);
    }
}
}  // namespace

void Outfit::Fields(FieldVisitor& f) {
    f("hatType", hatType);
    f("glasses", glasses);
    f("female", female);
    f("hairType", hairType);
    f("skin", skin);
    f("hatMat", hatMat);
    f("shirt", shirt);
    f("pants", pants);
    f("shoes", shoes);
    f("racket", racket);
    f("hair", hair);
}

void ModifyOutfit::Fields(FieldVisitor& f) {
    f("outfit", outfit);
    f("character", character);
    f("racket", racket);
    f("hatRenderers", hatRenderers);
    f("glasses", glasses);
    f("hats", hats);
    f("hair", hair);
    f("skirt", skirt);
    f("rendererPantsIndex", rendererPantsIndex);
    f("rendererShirtIndex", rendererShirtIndex);
    f("rendererSkinIndex", rendererSkinIndex);
    f("rendererShoesIndex", rendererShoesIndex);
    f("player", player);
    f("dontUpdateOnAwake", dontUpdateOnAwake);
}

void ModifyOutfit::RememberRestPositions() {
    // Recorded once only: a second pass could take an already shifted hat for its rest position.
    // An empty hat entry still adds a zero vector, which keeps hatRest_ and hats on the same
    // indices.
    if (restKnown_) return;
    restKnown_ = true;
    hatRest_.clear();
    for (auto& h : hats) hatRest_.push_back(h ? h->transform().localPosition() : Vector3::Zero());
}

void ModifyOutfit::OnCreate() {
    RememberRestPositions();
    if (dontUpdateOnAwake) return;
    // The player's look number comes from "Player", an opponent's from "Match". If that look does
    // not exist, the outfit already set on the component is applied instead.
    if (Outfit* o = LoadOutfit(OutfitPath(player, Prefs::GetInt(player ? "Player" : "Match")))) outfit = o;
    SetOutfit(false);
}

void ModifyOutfit::Initialize(int index) {
    // Unlike on creation, a missing look clears outfit here; SetOutfit then returns early and the
    // model stays as it is.
    outfit = LoadOutfit(OutfitPath(false, index));
    SetOutfit(false);
}

void ModifyOutfit::SetOutfit(bool editor) {
    RememberRestPositions();
    Outfit* o = outfit;
    if (!o) return;

    if (Renderer* body = character.get()) {
        std::vector<Material*> list = body->sharedMaterials();
        auto put = [&](int slot, Material* m) {
            // A garment without a material, or a slot the body does not have, is skipped. With
            // three materials, slot 3 for the shoes fails the size test and changes nothing.
            if (m && slot >= 0 && static_cast<std::size_t>(slot) < list.size()) list[static_cast<std::size_t>(slot)] = m;
        };
        put(rendererPantsIndex, o->pants);
        put(rendererShirtIndex, o->shirt);
        put(rendererSkinIndex, o->skin);
        put(rendererShoesIndex, o->shoes);
        if (editor)
            body->SetSharedMaterials(list);
        else
            body->SetMaterials(list);
    }
    SetMaterial(racket.get(), o->racket, editor);
    for (std::size_t i = 0; i < hair.size(); ++i) {
        SceneObject* piece = hair[i].get();
        if (!piece) continue;
        SetMaterial(piece->GetComponent<Renderer>(), o->hair, editor);
        // One piece at most matches, so a hairType of -1 hides them all.
        piece->SetActive(static_cast<int>(i) == o->hairType);
    }
    if (SceneObject* s = skirt.get()) s->SetActive(o->female);
    for (std::size_t i = 0; i < hatRenderers.size(); ++i) {
        SceneObject* hat = i < hats.size() ? hats[i].get() : nullptr;
        bool shown = static_cast<int>(i) == o->hatType;
        if (shown) SetMaterial(hatRenderers[i].get(), o->hatMat, editor);
        if (!hat) continue;
        hat->SetActive(shown);
        if (shown && !editor) {
            // Always from the rest position, so a second female outfit does not push it further.
            Transform& t = hat->transform();
            t.SetLocalPosition(hatRest_[i]);
            // The shift runs along the hat's own forward direction in world space, so it has to
            // follow the reset to the rest position.
            if (o->female) t.SetPosition(t.position() + t.forward() * kFemaleHatForward);
        }
    }
    if (SceneObject* g = glasses.get()) g->SetActive(o->glasses);
}

}  // namespace progression
