/*
 * Lists the fields of the asset that names a game's animator parameters, and hands out that asset
 * to front ends. The lookup result is kept in an engine extension, so each engine searches and
 * warns at most once.
 */
#include "platform/kinds/presentation.h"

#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/core/resources.h"

namespace eng {

void Presentation::Fields(FieldVisitor& f) {
    f("moving", moving);
    f("side", side);
    f("swing", swing);
    f("serve", serve);
    f("powerServe", powerServe);
    f("cheer", cheer);
    f("sad", sad);
    f("notice", notice);
    f("hide", hide);
    f("fadeOut", fadeOut);
    f("popup", popup);
    f("popupHiddenState", popupHiddenState);
    f("fade", fade);
    f("danceStatePrefix", danceStatePrefix);
    f("idleState", idleState);
    f("pauseControl", pauseControl);
}

namespace {
// Whether the engine was already told there is no presentation, so it says so once.
struct PresentationLookup : EngineExtension {
    explicit PresentationLookup(Engine&) {}
    bool looked = false;
    const Presentation* found = nullptr;
};
}  // namespace

// The pointer belongs to the engine's resources, and callers must cope with null.
const Presentation* Presentation::Of(Engine& engine) {
    PresentationLookup& l = engine.extension<PresentationLookup>();
    if (l.looked) return l.found;
    // Marked before the check, so a missing asset is remembered too; a later call returns the
    // stored null without warning again.
    l.looked = true;
    if (!engine.resources().Exists("Presentation")) {
        Log::Warning("no \"Presentation\" resource: animators are drawn still and no key pauses");
        return nullptr;
    }
    l.found = engine.resources().Load<Presentation>("Presentation");
    return l.found;
}

void RegisterPresentation(ComponentRegistry& r) { r.RegisterAsset<Presentation>(); }

}  // namespace eng
