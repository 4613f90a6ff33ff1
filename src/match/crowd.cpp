#include "match/crowd.h"

#include "platform/base/random.h"
#include "platform/core/current.h"
#include "platform/kinds/model_renderer.h"

namespace match {
using namespace eng;

namespace {
// Three variants of each reaction, at 0, 0.5 and 1; a stand-in only draws its variant.
void React(std::vector<Ref<Animator>>& anims, int standIns, const char* variant, const char* trigger) {
    for (auto& a : anims) {
        Animator* anim = a.get();
        if (!anim) continue;
        anim->SetFloat(variant, static_cast<float>(Random::Range(0, 3)) * 0.5f);
        anim->SetTrigger(trigger);
    }
    for (int i = 0; i < standIns; ++i) Random::Range(0, 3);
}

Material* Pick(const std::vector<Material*>& choices) {
    if (choices.empty()) return nullptr;
    return choices[static_cast<std::size_t>(Random::Range(0, static_cast<int>(choices.size())))];
}
}  // namespace

void Visitor::Fields(FieldVisitor& f) {
    f("anim", anim);
    f("eyes", eyes);
    f("rend", rend);
    f("hat", hat);
}

void VisitorSpawner::Fields(FieldVisitor& f) {
    f("visitor", visitor);
    f("rows", rows);
    f("numRow", numRow);
    f("space", space);
    f("randomPos", randomPos);
    f("rotation", rotation);
    f("kidSize", kidSize);
    f("kidOffset", kidOffset);
    f("pants", pants);
    f("shirts", shirts);
    f("skinTones", skinTones);
    f("shoes", shoes);
    f("hats", hats);
    f("bodies", bodies);
}

void VisitorSpawner::OnCreate() { visitorChance = 2 * Prefs::GetInt("Tournament Match Number") + 2; }

void VisitorSpawner::OnFirstRun() {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Transform* row = rows[i].get();
        if (!row) continue;
        int seats = numRow - static_cast<int>(i % 2);
        for (int j = 0; j < seats; ++j) Spawn(row->position(), static_cast<int>(i), j);
    }
}

void VisitorSpawner::Spawn(Vector3 rowStart, int row, int seat) {
    if (Random::Range(0, visitorChance) == 0) return;  // an empty seat
    bool kid = Random::Range(0, 2) == 0;
    Vector3 base = rowStart;
    if (kid) base += Vector3::Up() * kidOffset;
    float shift = Random::Range(-randomPos, randomPos);
    // Headless nobody sees the stands: once one spectator sits, the others only draw
    // the numbers seating them would, so the match's random sequence is the same.
    if (const Visitor* sample = sample_.get(); sample && !Engine::Current().drawn()) {
        if (sample->anim.get()) ++standIns;
        DrawSeating(*sample);
        return;
    }
    SceneObject* copy = Instantiate(visitor, {base.x - static_cast<float>(seat) * space + shift, base.y, base.z},
                                    Quaternion::Euler(rotation));
    if (!copy) return;
    Visitor* v = copy->GetComponent<Visitor>();
    if (!v) return;
    if (!sample_) sample_ = v;
    const Seating s = DrawSeating(*v);
    if (Animator* body = v->anim.get()) {
        body->SetInteger("Type", s.type);
        body->speed = s.speed;
        anims.push_back(body);
    }
    if (Animator* eyes = v->eyes.get()) eyes->speed = s.eyeSpeed;
    if (Renderer* r = v->rend.get()) {
        // Slots in the order pants, shirt, skin, shoes; an empty choice keeps the template's.
        std::vector<Material*> slots = r->sharedMaterials();
        slots.resize(4, nullptr);
        for (std::size_t k = 0; k < 4; ++k)
            if (s.slots[k]) slots[k] = s.slots[k];
        r->SetSharedMaterials(slots);
        if (auto* model = dynamic_cast<ModelRenderer*>(r); model && !bodies.empty()) {
            // Neighbours differ: the shape steps along the row and shifts row by row.
            const auto n = static_cast<int>(bodies.size());
            model->meshes = {bodies[static_cast<std::size_t>((seat + 2 * row) % n)]};
        }
        // The head is a part of its own: it wears the same skin as the body.
        if (Transform* head = copy->transform().Find("Head"); head && slots[2])
            if (auto* hr = head->gameObject().GetComponent<Renderer>()) hr->SetSharedMaterial(slots[2]);
    }
    if (SceneObject* h = v->hat.get()) {
        if (auto* hr = h->GetComponent<Renderer>(); hr && s.hat) hr->SetSharedMaterial(s.hat);
        h->SetActive(s.hatOn);
    }
    if (kid) copy->transform().SetLocalScale(copy->transform().localScale() * kidSize);
}

// Every number a spectator made like `v` takes, in one order whether it is seated or
// only stood in for.
VisitorSpawner::Seating VisitorSpawner::DrawSeating(const Visitor& v) const {
    Seating s;
    if (v.anim.get()) {
        s.type = Random::Range(0, 5);
        s.speed = Random::Range(0.75f, 1.2f);
    }
    if (v.eyes.get()) s.eyeSpeed = Random::Range(0.85f, 1.15f);
    if (v.rend.get()) {
        const std::vector<Material*>* choices[] = {&pants, &shirts, &skinTones, &shoes};
        for (std::size_t k = 0; k < 4; ++k) s.slots[k] = Pick(*choices[k]);
    }
    if (v.hat.get()) {
        s.hat = Pick(hats);
        s.hatOn = Random::Range(0, 3) == 0;
    }
    return s;
}

void VisitorSpawner::Cheer() { React(anims, standIns, "CheeringType", "Cheer"); }
void VisitorSpawner::Disbelief() { React(anims, standIns, "SadType", "Sad"); }

}  // namespace match
