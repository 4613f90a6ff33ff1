// Finds by type and by name through the engine's index instead of a scan of every
// object: each list is kept in creation order, so the answers are those of the scan.
#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/internal/lookup_index.h"

namespace eng {

namespace {
// Objects in the order the engine took them; components of one object in the order
// they were added to it.
bool Before(const Component* a, const Component* b) {
    // Ties within one object fall to order_, which Indexed hands out once per component, so binary
    // searches find a single place. Both components must be attached, as their objects are read
    // first.
    std::uint64_t oa = a->gameObject().order(), ob = b->gameObject().order();
    return oa != ob ? oa < ob : a->order_ < b->order_;
}
bool ObjectBefore(const SceneObject* a, const SceneObject* b) { return a->order() < b->order(); }

// Lists can hold destroyed entries until they are swept, so visits filter them here. The enabled
// flag is not looked at: a disabled component on an active object is still found.
bool Live(const Component* c, bool includeInactive) {
    const SceneObject& o = c->gameObject();
    return !c->destroyed_ && !o.destroyed() && (includeInactive || o.activeInHierarchy());
}
}  // namespace

// One sample answers for its whole class, since equal made-as ids mean the same class. Both yes
// and no are kept, so a kind enters t.kinds at most once.
void Engine::LookupIndex::Decide(Target& t, TypeId kind, Component* sample) {
    if (t.decided.size() <= kind) t.decided.resize(kind + 1, 0);
    if (t.decided[kind] != 0) return;
    bool is = t.isKind(sample);
    t.decided[kind] = is ? 1 : 2;
    if (is) t.kinds.push_back(kind);
}

void Engine::Indexed(Component* c) {
    LookupIndex& ix = *lookup_;
    // Must be set before Before is used, which needs it for components of the same object.
    c->order_ = ix.nextOrder++;
    TypeId kind = c->typeId_;
    if (ix.byKind.size() <= kind) ix.byKind.resize(kind + 1);
    auto& list = ix.byKind[kind];
    bool first = list.empty();
    // A component added to an older object can't just be appended: with objects 3 and 7 listed, a
    // second one on object 3 goes between them.
    if (first || Before(list.back(), c))
        list.push_back(c);
    else
        list.insert(std::lower_bound(list.begin(), list.end(), c, Before), c);
    // A class with no live component was not yet sorted into the classes asked for.
    if (first)
        for (auto& t : ix.targets)
            if (t.isKind) ix.Decide(t, kind, c);
}

// The search reads the order of c's object, so c must still be attached. It only yields a
// position, hence the identity check; an unlisted component changes nothing.
void Engine::Unindex(Component* c) {
    auto& byKind = lookup_->byKind;
    if (c->typeId_ >= byKind.size()) return;
    auto& list = byKind[c->typeId_];
    auto it = std::lower_bound(list.begin(), list.end(), c, Before);
    if (it != list.end() && *it == c) list.erase(it);
}

void Engine::UnindexObject(SceneObject* o) {
    for (auto& c : o->components_) Unindex(c.get());
    auto named = lookup_->byName.find(o->name_);
    if (named != lookup_->byName.end()) {
        auto& list = named->second;
        auto it = std::lower_bound(list.begin(), list.end(), o, ObjectBefore);
        if (it != list.end() && *it == o) list.erase(it);
    }
    // With this cleared, SetName and Attach no longer reach the index.
    o->engine_ = nullptr;
}

// Must run before the destroyed objects are freed, as the tests read them. Survivors keep their
// order, which the binary searches rely on. With lone set, components destroyed singly on living
// objects go too.
void Engine::UnindexDestroyed(bool lone) {
    LookupIndex& ix = *lookup_;
    for (auto& list : ix.byKind)
        list.erase(std::remove_if(
                       list.begin(), list.end(),
                       [lone](const Component* c) { return c->gameObject().destroyed() || (lone && c->destroyed_); }),
                   list.end());
    // Each name's list once, however many of its objects go.
    std::vector<std::vector<SceneObject*>*> named;
    for (auto& o : objects_) {
        if (!o->destroyed_) continue;
        if (auto it = ix.byName.find(o->name_); it != ix.byName.end()) named.push_back(&it->second);
        o->engine_ = nullptr;
    }
    // Sorting puts equal pointers side by side for unique: three destroyed objects with one name
    // push the same list three times, and it is swept once.
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    for (auto* list : named)
        list->erase(std::remove_if(list->begin(), list->end(), [](const SceneObject* o) { return o->destroyed(); }),
                    list->end());
}

// The object already carries its new name here, so the old one is passed in to find its former
// list. It is placed by creation order, so a rename can make it the first answer for the new name.
void Engine::Renamed(SceneObject* o, const std::string& oldName) {
    auto& byName = lookup_->byName;
    if (auto named = byName.find(oldName); named != byName.end()) {
        auto& list = named->second;
        auto it = std::lower_bound(list.begin(), list.end(), o, ObjectBefore);
        if (it != list.end() && *it == o) list.erase(it);
    }
    auto& list = byName[o->name_];
    list.insert(std::lower_bound(list.begin(), list.end(), o, ObjectBefore), o);
}

void Engine::VisitOfTypeImpl(TypeId target, bool (*isKind)(Component*), bool includeInactive, void* ctx,
                             bool (*visit)(void*, Component*)) const {
    LookupIndex& ix = *lookup_;
    if (ix.targets.size() <= target) ix.targets.resize(target + 1);
    LookupIndex::Target& t = ix.targets[target];
    if (!t.isKind) {
        // First time this class is asked for: sort every class with a live component.
        t.isKind = isKind;
        // Classes that gain their first live component later are sorted by Indexed.
        for (TypeId kind = 0; kind < ix.byKind.size(); ++kind)
            if (!ix.byKind[kind].empty()) ix.Decide(t, kind, ix.byKind[kind].front());
    }
    if (t.kinds.empty()) return;
    if (t.kinds.size() == 1) {
        const auto& list = ix.byKind[t.kinds.front()];
        for (std::size_t i = 0; i < list.size(); ++i)
            if (Live(list[i], includeInactive) && !visit(ctx, list[i])) return;
        return;
    }
    if (t.kinds.size() > 4) {
        // Many classes (Component itself, say): gather, then put in creation order.
        std::vector<Component*> all;
        for (TypeId kind : t.kinds)
            for (Component* c : ix.byKind[kind])
                if (Live(c, includeInactive)) all.push_back(c);
        std::sort(all.begin(), all.end(), Before);
        for (Component* c : all)
            if (!visit(ctx, c)) return;
        return;
    }
    // A few classes: merge their lists by creation order.
    std::vector<std::size_t> at(t.kinds.size(), 0);
    // at[k] is the next unread place in list k, and each round takes the earliest of those heads:
    // lists with orders 2, 9 and 5 give 2, 5, 9. If best stays at kinds.size(), every list is used
    // up.
    for (;;) {
        std::size_t best = t.kinds.size();
        for (std::size_t k = 0; k < t.kinds.size(); ++k) {
            const auto& list = ix.byKind[t.kinds[k]];
            if (at[k] >= list.size()) continue;
            if (best == t.kinds.size() || Before(list[at[k]], ix.byKind[t.kinds[best]][at[best]])) best = k;
        }
        if (best == t.kinds.size()) return;
        Component* c = ix.byKind[t.kinds[best]][at[best]++];
        if (Live(c, includeInactive) && !visit(ctx, c)) return;
    }
}

void Engine::RememberExtension(TypeId id, EngineExtension* e) const {
    if (extensionById_.size() <= id) extensionById_.resize(id + 1, nullptr);
    extensionById_[id] = e;
}

// A plain name matches at any depth, but a path must start at an object without a parent:
// "Arena/Goal/Post" looks up "Arena" and walks "Goal/Post" below it. Inactive objects are passed
// over.
SceneObject* Engine::Find(std::string_view nameOrPath) const {
    std::string_view head = nameOrPath, rest;
    if (auto slash = nameOrPath.find('/'); slash != std::string_view::npos) {
        head = nameOrPath.substr(0, slash);
        rest = nameOrPath.substr(slash + 1);
    }
    auto named = lookup_->byName.find(head);
    if (named == lookup_->byName.end()) return nullptr;
    for (SceneObject* o : named->second) {
        if (o->destroyed_ || !o->activeInHierarchy_) continue;
        if (rest.empty()) return o;
        if (o->transform().parent()) continue;
        // If the walk fails or ends on an inactive object, the next root of the same name is
        // tried.
        if (Transform* t = o->transform().Find(rest); t && t->gameObject().activeInHierarchy()) return &t->gameObject();
    }
    return nullptr;
}

}  // namespace eng
