// Drawing models from .glb files: a renderer naming a model and which of its
// pieces it draws with which material slot, and the clips a character's
// animator shows through it.
//
//   {"type": "ModelRenderer", "model": "models/character.glb",
//    "meshes": ["Shirt", "Pants", "Skin", "Shoes"],
//    "materials": [{"asset": "Materials/Player"}, {"color": "#1B2A49"}, ...]}
//   {"type": "ModelClips", "model": "models/character.glb", "crossfade": 0.15, "clips": [
//      {"clip": "Serve", "trigger": "Serve"},
//      {"clip": "Run right", "bools": ["Moving", "Right"]},
//      {"clip": "Dance 1", "state": "Dance 1"},
//      {"clip": "Idle"}]}
//
// Piece i of `meshes` is drawn with material slot i (a slot past the list, or
// no list at all: the piece's own colour from the file). A renderer with no
// `meshes` draws every piece of the model in its own colours.
//
// A ModelClips sits beside an animator; the model renderers at or below its
// object are posed by it and drawn in its object's space (as the game places
// it: the window's small procedural motions are left to the clips), since their pieces
// already sit where the model puts them. Their own objects say whether they
// show, with what material, and how far they have been moved from `rest` (a
// local position: a hat set forward on one head is drawn that much forward). Headless, both only hold their fields: no
// model is loaded and no clip is sampled, so the game runs the same with or without them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/kinds/model.h"
#include "platform/kinds/render.h"

namespace eng {

class Animator;

class ModelRenderer : public Renderer {
    ENG_COMPONENT(ModelRenderer)
public:
    std::string model;                // below the asset folder, e.g. "models/character.glb"
    std::vector<std::string> meshes;  // piece names, parallel to the material list
    Vector3 rest;  // under a ModelClips: the local position that draws the pieces where the model has them

    void Fields(FieldVisitor& f) override;
};

// One way of picking a clip. Rules are read in order; the first that holds is
// shown. A rule with a `trigger` plays its clip once each time the trigger
// fires (and, given `bools`/`notBools`, only when they hold at that moment),
// over whatever else holds, until the clip ends or another trigger fires.
// Other rules hold while the animator is in `state` (when given) and its
// `bools` are all true and `notBools` all false; a rule with none of these
// always holds.
struct ClipRule {
    std::string clip;
    std::string state;
    std::string trigger;
    std::vector<std::string> bools;
    std::vector<std::string> notBools;
    // And, given, while the animator's int `whenInt` or float `whenFloat` is
    // `equals` (a float within 0.01): a spectator's "Type" picks its idle clip.
    std::string whenInt;
    std::string whenFloat;
    float equals = 0.f;
    float speed = 1.f;  // times the animator's own
    void Fields(FieldVisitor& f) {
        f("clip", clip);
        f("state", state);
        f("trigger", trigger);
        f("bools", bools);
        f("notBools", notBools);
        f("whenInt", whenInt);
        f("whenFloat", whenFloat);
        f("equals", equals);
        f("speed", speed);
    }
};

class ModelClips : public Component {
    ENG_COMPONENT(ModelClips)
public:
    std::string model;
    std::vector<ClipRule> clips;
    float crossfade = 0.15f;  // seconds from one clip to the next
    // Drawn mirrored left to right: a left-handed player from a right-handed model.
    bool mirror = false;
    // Plays over the pose of the ModelClips above it (the eyes' own animator
    // blinking over whatever the body does): only what its clips move changes,
    // and its renderers are drawn where that one's are.
    bool layer = false;
    // Drawn from poses worked out once per clip rather than every frame, many
    // copies in one draw per piece (the crowd): each copy shows its clip from a
    // phase of its own, and clips cut from one to the next without a crossfade.
    bool baked = false;

    void Fields(FieldVisitor& f) override;
};

// Picks and times the clips of one character from its animator, frame by frame,
// and poses the model from them, fading from the clip before over the crossfade.
// Used by the window only.
class ClipPlayer {
public:
    // `dt`: the seconds of this frame on the animator's clock (game time, or real
    // time for an unscaled animator, times its speed).
    void Update(const Animator& animator, const ModelClips& clips, const Model& model, float dt);
    // The pose now, over `base` (the rest pose when null): `base` itself when no
    // rule holds or no clip is found.
    void Pose(const Model& model, std::vector<JointPose>& out, const std::vector<JointPose>* base = nullptr) const;

    // For tests: the clip shown now ("" for none), the one faded from, and how far the fade is (1: done).
    const std::string& current() const { return now_.clip; }
    const std::string& previous() const { return before_.clip; }
    float fade() const { return fade_; }
    float time() const { return now_.time; }
    bool once() const { return now_.once; }  // the clip shown is a trigger's, not looped

private:
    struct Playing {
        int rule = -1;
        std::string clip;
        float time = 0.f;
        bool once = false;  // a trigger's clip: not looped, ends the rule
    };
    void Start(const Playing& next, float crossfade);

    Playing now_, before_;
    float fade_ = 1.f;
    float fadeSeconds_ = 0.f;
    bool seen_ = false;
    std::vector<int> counts_;  // per rule: the trigger's firings last seen
};

class ComponentRegistry;
void RegisterModelComponents(ComponentRegistry& r);

}  // namespace eng
