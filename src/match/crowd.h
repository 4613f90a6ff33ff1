// The crowd in the stands: spectators that fill the seats (fuller as a tournament
// goes on) and cheer or despair with each point.
#pragma once

#include <string>
#include <vector>

#include "platform/kinds/animator.h"
#include "platform/core/engine.h"
#include "platform/kinds/render.h"

namespace match {

// One spectator, on the spectator template.
class Visitor : public eng::Component {
    ENG_COMPONENT(Visitor)
public:
    eng::Ref<eng::Animator> anim;  // int "Type", floats "CheeringType" and "SadType", triggers "Cheer" and "Sad"
    eng::Ref<eng::Animator> eyes;
    eng::Ref<eng::Renderer> rend;  // slots: pants, shirt, skin, shoes
    eng::Ref<eng::SceneObject> hat;
    void Fields(eng::FieldVisitor& f) override;
};

class VisitorSpawner : public eng::Component {
    ENG_COMPONENT(VisitorSpawner)
public:
    eng::Template visitor;
    std::vector<eng::Ref<eng::Transform>> rows;  // each row's first seat
    int numRow = 10;                             // seats in even rows; odd rows have one fewer
    float space = 0.5f;                          // seats run toward -x
    float randomPos = 0.f;
    eng::Vector3 rotation;
    float kidSize = 0.7f;
    float kidOffset = 0.f;
    std::vector<eng::Material*> pants, shirts, skinTones, shoes, hats;
    // The body shapes of the spectator model, by piece name; a seat's shape goes
    // by its place, not by a roll, so the match's random sequence is the same
    // with any number of shapes.
    std::vector<std::string> bodies;

    int visitorChance = 2;                  // a seat stays empty with probability 1 / visitorChance
    std::vector<eng::Ref<eng::Animator>> anims;  // every spectator's body animator, in spawn order
    // Headless (`Engine::drawn()` false) only the first spectator is seated; the others
    // are stand-ins that draw the random numbers seating them and their reactions would.
    int standIns = 0;  // stand-ins with a body animator

    void Fields(eng::FieldVisitor& f) override;
    void OnCreate() override;
    void OnFirstRun() override;

    void Cheer();
    void Disbelief();

private:
    // What a seat's spectator is dressed and set going with, drawn in one fixed order;
    // a stand-in draws the same for the first spectator's make and throws it away.
    struct Seating {
        int type = 0;
        float speed = 1.f, eyeSpeed = 1.f;
        eng::Material* slots[4] = {};  // pants, shirt, skin, shoes; null keeps the template's
        eng::Material* hat = nullptr;
        bool hatOn = false;
    };
    Seating DrawSeating(const Visitor& v) const;
    void Spawn(eng::Vector3 rowStart, int row, int seat);
    eng::Ref<Visitor> sample_;  // the first spectator seated
};

}  // namespace match
