/*
 * Turns JSON documents into trees of scene objects, and copies live trees. Both work in two
 * passes: first the objects and components are created, then the component fields are filled in,
 * so that a reference may point at something created later. From JSON the fields come through a
 * binder that also refuses keys no field asked for; in a copy they are recorded from the source in
 * visiting order and replayed onto the new component. A scene that extends another is first
 * expanded into a plain document and then built like any other. Bad data throws LoadError with the
 * file, object path, component and field.
 */
#include "platform/core/scene_data.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <variant>

#include "platform/core/engine.h"
#include "platform/base/json_depth.h"
#include "platform/core/registry.h"
#include "platform/core/resources.h"

namespace eng {
using nlohmann::json;

namespace {

// BuildNode fails on a key outside this set, so a misspelt one is reported instead of ignored. A
// new key has to be added here as well as read there.
const std::set<std::string, std::less<>> kObjectKeys = {"name",     "tag",      "active",     "position",
                                                        "rotation", "scale",    "components", "children",
                                                        "keepAcrossLoads"};

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Where in a file we are, for messages.
struct Where {
    // Borrowed, as in the binders and builder that carry a Where: the string must outlive them.
    const std::string* file;
    std::string objectPath;
    std::string component;
    std::string field;

    // Parts that are empty are left out. With all of them set the message reads: a.json: object
    // "Court/Net", component "Transform", field "position": expected a list of 3 numbers. With
    // none it is just the file and the problem.
    [[noreturn]] void Fail(const std::string& problem) const {
        std::string msg = *file;
        if (!objectPath.empty() || !component.empty() || !field.empty()) msg += ":";
        if (!objectPath.empty()) msg += " object " + Quote(objectPath);
        if (!component.empty()) msg += (objectPath.empty() ? " component " : ", component ") + Quote(component);
        if (!field.empty()) msg += (objectPath.empty() && component.empty() ? " field " : ", field ") + Quote(field);
        msg += ": " + problem;
        throw LoadError(msg);
    }
};

float ReadFloat(const json& j, const Where& w) {
    if (!j.is_number()) w.Fail("expected a number, got " + std::string(j.type_name()));
    return j.get<float>();
}

// The size is tested before indexing, because reading past the end of a const json array is
// undefined.
Vector3 ReadVec3(const json& j, const Where& w) {
    if (!j.is_array() || j.size() != 3) w.Fail("expected a list of 3 numbers");
    return {ReadFloat(j[0], w), ReadFloat(j[1], w), ReadFloat(j[2], w)};
}

// Gives 0 to 15 for either letter case and -1 for anything else, which ReadColor tests for.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Color ReadColor(const json& j, const Where& w) {
    if (j.is_string()) {
        // "#RRGGBB" or "#RRGGBBAA"
        const std::string& s = j.get_ref<const std::string&>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') w.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        // Alpha starts at 1 and stays so for the six-digit form.
        float c[4] = {0, 0, 0, 1};
        // Takes two digits per turn, skipping the '#'. For "#FF8000", i = 0 reads FF, giving 1; i
        // = 2 reads 80, 128 / 255 or about 0.5; i = 4 reads 00, giving 0; at i = 6 the loop ends,
        // while a nine-character string goes on to fill c[3].
        for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
            int hi = HexDigit(s[i + 1]), lo = i + 2 < s.size() ? HexDigit(s[i + 2]) : -1;
            if (hi < 0 || lo < 0) w.Fail("bad hex digit in colour " + Quote(s));
            c[i / 2] = static_cast<float>(hi * 16 + lo) / 255.f;
        }
        return {c[0], c[1], c[2], c[3]};
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) w.Fail("expected a colour: 3 or 4 numbers or \"#RRGGBB\"");
    // Numbers in a list are taken as they are, neither divided by 255 nor clamped, so full
    // intensity is 1 here and not 255.
    return {ReadFloat(j[0], w), ReadFloat(j[1], w), ReadFloat(j[2], w), j.size() == 4 ? ReadFloat(j[3], w) : 1.f};
}

// Object paths of one file: "Court/Net" in a scene, "" for a template's root and "Flames" below it.
using PathMap = std::unordered_map<std::string, SceneObject*>;

// Answers a component's or asset's Fields call from JSON. The top of frames_ is the node whose
// fields are being named; lists and structs push a frame on entry and pop it on leaving, so the
// Begin and End calls must pair up. The document and the path map are borrowed and must outlive
// the binder.
class JsonBinder final : public FieldVisitor {
public:
    JsonBinder(Engine& engine, const PathMap& paths, Where where) : engine_(engine), paths_(paths), where_(std::move(where)) {}

    void Bind(const json& node, Component& c) {
        frames_.push_back({&node, {}, nullptr, 0, {}});
        c.Fields(*this);
        // These two keys sit in the same node as the fields but are read by Builder, so no field
        // asks for them and they are let through here.
        CheckUnknown({"type", "enabled"});
        frames_.pop_back();
    }
    void BindAsset(const json& fields, Asset& a) {
        frames_.push_back({&fields, {}, nullptr, 0, {}});
        a.Fields(*this);
        CheckUnknown({});
        frames_.pop_back();
    }

protected:
    // As with the other values below, a name absent from the data leaves v alone, so what the
    // constructor set stands. Values are not converted: 1 is refused for a bool.
    void Bool(const char* name, bool& v) override {
        if (const json* j = Get(name)) {
            if (!j->is_boolean()) Fail(name, "expected true or false, got " + std::string(j->type_name()));
            v = j->get<bool>();
        }
    }
    void Int(const char* name, int& v) override {
        if (const json* j = Get(name)) {
            if (!j->is_number_integer()) Fail(name, "expected a whole number, got " + Describe(*j));
            // Read wide first, so that 3000000000 is reported as out of range instead of being cut
            // down to some other int. A number written as 2.0 has already failed above, since JSON
            // parses it as a float.
            long long x = j->get<long long>();
            if (x < INT32_MIN || x > INT32_MAX) Fail(name, "number out of range");
            v = static_cast<int>(x);
        }
    }
    void Float(const char* name, float& v) override {
        if (const json* j = Get(name)) v = ReadFloat(*j, At(name));
    }
    void String(const char* name, std::string& v) override {
        if (const json* j = Get(name)) {
            if (!j->is_string()) Fail(name, "expected a string, got " + std::string(j->type_name()));
            v = j->get<std::string>();
        }
    }
    void Vec3(const char* name, Vector3& v) override {
        if (const json* j = Get(name)) v = ReadVec3(*j, At(name));
    }
    void Col(const char* name, Color& v) override {
        if (const json* j = Get(name)) v = ReadColor(*j, At(name));
    }
    void Tmpl(const char* name, Template& v) override {
        std::string path;
        const Named named = PathIn(name, "expected a template's resource path", path);
        if (named == Named::Absent) return;
        if (named == Named::Null) {
            v = {};
            return;
        }
        try {
            // May load and test-build the named template right now, while this one is still being
            // bound; the pointer stored is to the entry the resources keep.
            v = Template{path, &engine_.resources().RequireTemplate(path)};
        } catch (const LoadError& e) {
            // The inner error, with its own file and place, becomes the problem text of this
            // field, so a nested failure reads from the outer file inwards.
            Fail(name, e.what());
        }
    }
    // Returns true when target was set, null included, and false when the field is absent from the
    // data. The path is looked up among the objects of the same file, which all exist by the time
    // fields are bound.
    bool Reference(const char* name, Trackable*& target, RefPicker pick, const char* typeName) override {
        std::string path;
        const Named named = PathIn(name, "expected an object path or null", path);
        if (named == Named::Absent) return false;
        if (named == Named::Null) {
            target = nullptr;
            return true;
        }
        auto it = paths_.find(path);
        if (it == paths_.end()) Fail(name, "no object at path " + Quote(path));
        // The picker takes what the field wants out of the object; null means the object lacks it,
        // and that fails instead of leaving an empty reference.
        Trackable* t = pick(*it->second);
        if (!t) Fail(name, "object " + Quote(path) + " has no " + typeName);
        target = t;
        return true;
    }
    bool AssetRef(const char* name, Asset*& asset, const char* typeName) override {
        std::string path;
        const Named named = PathIn(name, "expected a resource path or null", path);
        if (named == Named::Absent) return false;
        if (named == Named::Null) {
            asset = nullptr;
            return true;
        }
        try {
            // Fails as well when the path holds an asset of another type than typeName.
            asset = &engine_.resources().RequireAsset(path, typeName);
        } catch (const LoadError& e) {
            Fail(name, e.what());
        }
        return true;
    }
    bool BeginList(const char* name, std::size_t& count) override {
        const json* j = Get(name);
        if (!j) return false;
        if (!j->is_array()) Fail(name, "expected a list");
        count = j->size();
        // FieldName runs before the push, while the enclosing frame is still on top, so the new
        // frame gets its full name from the root.
        frames_.push_back({j, {}, nullptr, 0, FieldName(name)});
        return true;
    }
    // The index is not checked: i must be below the count that BeginList gave. The element is then
    // what an empty field name refers to, until LeaveElement.
    void EnterElement(std::size_t i) override {
        Frame& f = frames_.back();
        f.element = &(*f.node)[i];
        f.index = i;
    }
    void LeaveElement() override { frames_.back().element = nullptr; }
    void EndList() override { frames_.pop_back(); }
    bool BeginStruct(const char* name) override {
        const json* j = Get(name);
        if (!j) return false;
        if (!j->is_object()) Fail(name, "expected an object");
        frames_.push_back({j, {}, nullptr, 0, FieldName(name)});
        return true;
    }
    void EndStruct() override {
        // Must come before the pop, since it checks the top frame. EndList has no such check
        // because an array has no keys.
        CheckUnknown({});
        frames_.pop_back();
    }

private:
    struct Frame {
        // Points into the document; nothing is copied.
        const json* node;
        // Names asked for so far, whether present or not; CheckUnknown reports the keys that are
        // not among them.
        std::set<std::string, std::less<>> seen;
        const json* element;  // inside a list: the current element
        std::size_t index;
        std::string name;  // the field this frame belongs to, for messages
    };

    static std::string Describe(const json& j) {
        return j.is_number() ? "the number " + j.dump() : std::string(j.type_name());
    }

    // Builds the name shown in messages from the enclosing frame. For a list of structs called
    // waves, the list frame is "waves", the struct in its element 2 is asked for with an empty
    // name and becomes "waves[2]", and that struct's field count reads "waves[2].count".
    std::string FieldName(const char* name) const {
        if (name[0] != '\0') {
            const Frame& f = frames_.back();
            return f.name.empty() ? std::string(name) : f.name + "." + name;
        }
        const Frame& f = frames_.back();
        return f.name + "[" + std::to_string(f.index) + "]";
    }

    Where At(const char* name) const {
        Where w = where_;
        w.field = FieldName(name);
        return w;
    }

    [[noreturn]] void Fail(const char* name, const std::string& problem) const { At(name).Fail(problem); }

    // What a field that names an object or a resource holds: nothing, null or
    // a path (into `path`); anything else fails with `expected`.
    enum class Named { Absent, Null, Path };
    // A string is passed on as it is; whether it names anything is for the caller to find out.
    Named PathIn(const char* name, const char* expected, std::string& path) {
        const json* j = Get(name);
        if (!j) return Named::Absent;
        if (j->is_null()) return Named::Null;
        if (!j->is_string()) Fail(name, expected);
        path = j->get<std::string>();
        return Named::Path;
    }
    // An empty name gives the current list element, or null between elements. Other names are
    // looked up in the node and noted as seen on the way, so reading a field by another route
    // would make CheckUnknown report its key.
    const json* Get(const char* name) {
        Frame& f = frames_.back();
        if (name[0] == '\0') return f.element;
        if (!f.node->is_object()) return nullptr;
        f.seen.insert(name);
        auto it = f.node->find(name);
        return it == f.node->end() ? nullptr : &*it;
    }

    // The top frame's node must be an object, because key() throws on an array's iterator. Each
    // key has to have been asked for by a field or be listed in allowed.
    void CheckUnknown(std::initializer_list<const char*> allowed) {
        Frame& f = frames_.back();
        for (auto it = f.node->begin(); it != f.node->end(); ++it) {
            const std::string& k = it.key();
            bool ok = f.seen.count(k) != 0;
            for (const char* a : allowed) ok = ok || k == a;
            if (!ok) {
                Where w = where_;
                w.field = f.name.empty() ? k : f.name + "." + k;
                w.Fail("unknown field");
            }
        }
    }

    Engine& engine_;
    const PathMap& paths_;
    Where where_;
    std::vector<Frame> frames_;
};

// An object node's name for the builder: "Object" when it has none, "?" when it is
// not a string (the builder then reports the bad name with its path).
std::string NodeName(const json& node) {
    // Callers use this on nodes not checked yet, to form a path; BuildNode then refuses the bad
    // node under that path.
    if (!node.is_object()) return "?";
    auto it = node.find("name");
    if (it == node.end()) return "Object";
    return it->is_string() ? it->get<std::string>() : std::string("?");
}

// Builds the objects of one file. Call BuildNode for each root, then BindAll once, then Take. The
// JSON has to stay in place until BindAll is done, because the pending entries point into it, and
// the file name is held by reference.
class Builder {
public:
    Builder(Engine& e, const std::string& file, int scene) : engine_(e), file_(file), scene_(scene) {}

    // Creates one object with its components, then recurses into its children. Component fields
    // are not read here, only queued. The path is the one other objects in the file use to refer
    // to this one.
    SceneObject* BuildNode(const json& node, SceneObject* parent, const std::string& path) {
        Where w{&file_, path, {}, {}};
        if (!node.is_object()) w.Fail("expected an object node");
        for (auto it = node.begin(); it != node.end(); ++it)
            if (!kObjectKeys.count(it.key())) w.Fail("unknown key " + Quote(it.key()));
        auto obj = std::make_unique<SceneObject>(NodeName(node));
        SceneObject* o = obj.get();
        // Pushed before the children are built, so a parent stands ahead of its descendants in the
        // list; CloneNode keeps the same order.
        tree_.objects.push_back(std::move(obj));
        o->SetScene(scene_);
        if (auto it = node.find("name"); it != node.end() && !it->is_string()) w.Fail("name must be a string");
        if (auto it = node.find("tag"); it != node.end()) {
            if (!it->is_string()) w.Fail("tag must be a string");
            o->SetTag(it->get<std::string>());
        }
        if (auto it = node.find("active"); it != node.end()) {
            if (!it->is_boolean()) w.Fail("active must be true or false");
            o->SetActiveFlag(it->get<bool>());
        }
        Transform& t = o->transform();
        // The pose in the data is relative to the parent, hence false here and the local setters
        // below. A pose key left out keeps the new transform's own value.
        if (parent) t.SetParent(&parent->transform(), false);
        Where wt = w;
        wt.component = "Transform";
        if (auto it = node.find("position"); it != node.end()) {
            wt.field = "position";
            t.SetLocalPosition(ReadVec3(*it, wt));
        }
        if (auto it = node.find("rotation"); it != node.end()) {
            wt.field = "rotation";
            // The data holds Euler angles; the transform keeps the quaternion made from them.
            t.SetLocalEulerAngles(ReadVec3(*it, wt));
        }
        if (auto it = node.find("scale"); it != node.end()) {
            wt.field = "scale";
            t.SetLocalScale(ReadVec3(*it, wt));
        }
        // Of two siblings with the same name the first one keeps the path, so references reach
        // that one and the second cannot be named. FindNodeSlot picks the first in the same way.
        if (paths_.find(path) == paths_.end()) paths_.emplace(path, o);
        if (auto it = node.find("components"); it != node.end()) {
            if (!it->is_array()) w.Fail("components must be a list");
            for (const json& cj : *it) {
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                    w.Fail("each component needs a \"type\"");
                std::string type = cj["type"].get<std::string>();
                // An object already comes with its Transform, so listing one as a component is
                // refused as unknown instead of adding a second.
                Component* c = type == "Transform" ? nullptr : engine_.registry().Create(type, *o);
                if (!c) {
                    Where wc = w;
                    wc.component = type;
                    wc.Fail("unknown component type");
                }
                if (auto en = cj.find("enabled"); en != cj.end()) {
                    if (!en->is_boolean()) {
                        Where wc = w;
                        wc.component = type;
                        wc.field = "enabled";
                        wc.Fail("expected true or false");
                    }
                    c->SetEnabledFlag(en->get<bool>());
                }
                // Binding waits until the whole file is built, since a field may name an object
                // further down.
                pending_.push_back({c, &cj, path});
            }
        }
        if (auto it = node.find("children"); it != node.end()) {
            if (!it->is_array()) w.Fail("children must be a list");
            for (const json& ch : *it) {
                std::string childName = NodeName(ch);
                // Below a root with an empty path the child's name is the whole path, so "Flames"
                // has no leading slash; elsewhere "Court" and "Net" give "Court/Net".
                BuildNode(ch, o, path.empty() ? childName : path + "/" + childName);
            }
        }
        return o;
    }

    void BindAll() {
        for (const Pending& p : pending_) {
            // A fresh binder for each component, so its messages carry the right object and
            // component and no seen names are left over from the one before.
            JsonBinder b(engine_, paths_, Where{&file_, p.path, p.component->TypeName(), {}});
            b.Bind(*p.node, *p.component);
        }
    }

    // Moves the tree out, which ends the builder's use.
    BuiltTree Take() { return std::move(tree_); }
    BuiltTree& tree() { return tree_; }

private:
    // Both pointers are borrowed: the component belongs to its object in tree_, the node to the
    // document.
    struct Pending {
        Component* component;
        const json* node;
        std::string path;
    };
    Engine& engine_;
    const std::string& file_;
    int scene_;
    BuiltTree tree_;
    PathMap paths_;
    std::vector<Pending> pending_;
};

// --- cloning a live tree: record the source's fields, replay them onto the copy.

using Recorded = std::variant<bool, int, float, std::string, Vector3, Color, Template, Trackable*, Asset*, std::size_t>;

// Both take the fields in the order they come, and need nothing of where a
// list's element or a struct begins and ends.
class InOrder : public FieldVisitor {
protected:
    void EnterElement(std::size_t) override {}
    void LeaveElement() override {}
    void EndList() override {}
    // Entered without leaving an entry: a struct's members simply follow one another in the flat
    // list.
    bool BeginStruct(const char*) override { return true; }
    void EndStruct() override {}
};

// Flattens a component's fields into one list of values. A list puts its length ahead of its
// elements, so two ints 5 and 7 become 2, 5, 7, and the replay knows how many to take.
class Recorder final : public InOrder {
public:
    std::vector<Recorded> values;

protected:
    void Bool(const char*, bool& v) override { values.emplace_back(v); }
    void Int(const char*, int& v) override { values.emplace_back(v); }
    void Float(const char*, float& v) override { values.emplace_back(v); }
    void String(const char*, std::string& v) override { values.emplace_back(v); }
    void Vec3(const char*, Vector3& v) override { values.emplace_back(v); }
    void Col(const char*, Color& v) override { values.emplace_back(v); }
    void Tmpl(const char*, Template& v) override { values.emplace_back(v); }
    // Stores the pointer as it is; false tells the caller that nothing was set, so the source is
    // left unchanged. AssetRef does the same.
    bool Reference(const char*, Trackable*& t, RefPicker, const char*) override {
        values.emplace_back(t);
        return false;
    }
    bool AssetRef(const char*, Asset*& a, const char*) override {
        values.emplace_back(a);
        return false;
    }
    // Here the count is read, not written: n must hold the list's length when this is called.
    bool BeginList(const char*, std::size_t& n) override {
        values.emplace_back(n);
        return true;
    }
};

// Hands recorded values back in the order they were taken. The component must be of the same class
// as the recorded one and name its fields in the same order. The values and the map are borrowed
// for as long as it runs.
class Replayer final : public InOrder {
public:
    Replayer(const std::vector<Recorded>& v, const std::unordered_map<const Trackable*, Trackable*>& remap)
        : values_(v), remap_(remap) {}

protected:
    template <class T>
    const T& Next() {
        // Both checks throw when the replay falls out of step: at() past the end of the recording,
        // get() when the next value is of another type.
        return std::get<T>(values_.at(pos_++));
    }
    void Bool(const char*, bool& v) override { v = Next<bool>(); }
    void Int(const char*, int& v) override { v = Next<int>(); }
    void Float(const char*, float& v) override { v = Next<float>(); }
    void String(const char*, std::string& v) override { v = Next<std::string>(); }
    void Vec3(const char*, Vector3& v) override { v = Next<Vector3>(); }
    void Col(const char*, Color& v) override { v = Next<Color>(); }
    void Tmpl(const char*, Template& v) override { v = Next<Template>(); }
    bool Reference(const char*, Trackable*& t, RefPicker, const char*) override {
        Trackable* src = Next<Trackable*>();
        auto it = remap_.find(src);
        // A reference to something inside the copied tree moves to its copy. One to something
        // outside it, or null, is not in the map and is kept as it was.
        t = it != remap_.end() ? it->second : src;
        return true;
    }
    bool AssetRef(const char*, Asset*& a, const char*) override {
        // Assets are shared, not copied: the copy points at the same one as its source.
        a = Next<Asset*>();
        return true;
    }
    bool BeginList(const char*, std::size_t& n) override {
        n = Next<std::size_t>();
        return true;
    }

private:
    const std::vector<Recorded>& values_;
    const std::unordered_map<const Trackable*, Trackable*>& remap_;
    std::size_t pos_ = 0;
};

// Copies one object and what is below it, without component fields. It fills remap with source and
// copy of each object, transform and component, and pairs with the components in visiting order;
// CopyFields needs both complete, and a kept recording depends on that order.
void CloneNode(Engine& engine, const SceneObject& src, SceneObject* parent, int scene, BuiltTree& tree,
               std::unordered_map<const Trackable*, Trackable*>& remap,
               std::vector<std::pair<const Component*, Component*>>& pairs) {
    auto obj = std::make_unique<SceneObject>(src.name());
    SceneObject* o = obj.get();
    tree.objects.push_back(std::move(obj));
    o->SetScene(scene);
    o->SetTag(src.tag());
    o->SetActiveFlag(src.activeSelf());
    Transform& t = o->transform();
    // The root of a copy gets no parent, even if its source has one; it takes over the source's
    // local pose, not its world pose.
    if (parent) t.SetParent(&parent->transform(), false);
    t.SetLocalPosition(src.transform().localPosition());
    t.SetLocalRotation(src.transform().localRotation());
    t.SetLocalScale(src.transform().localScale());
    remap[&src] = o;
    remap[&src.transform()] = &t;
    for (auto& c : src.components()) {
        // The new object has its own Transform, whose pose was copied above. A destroyed component
        // may still be in the list, but is not copied.
        if (c->destroyed_ || dynamic_cast<const Transform*>(c.get())) continue;
        // Made by its type name through the registry, as from a file, so a class added only in
        // code must be registered too before its objects can be copied.
        Component* copy = engine.registry().Create(c->TypeName(), *o);
        if (!copy) throw LoadError("cannot copy object " + Quote(src.Path()) + ": component " + Quote(c->TypeName()) +
                                   " is not registered");
        copy->SetEnabledFlag(c->enabled());
        remap[c.get()] = copy;
        pairs.emplace_back(c.get(), copy);
    }
    // Destroyed children are left out along with their subtrees. They are not in remap either, so
    // a reference to one still names the original.
    for (Transform* ch : src.transform().children())
        if (!ch->gameObject().destroyed()) CloneNode(engine, ch->gameObject(), o, scene, tree, remap, pairs);
}

// --- scenes that extend scenes: {"extends": base, "remove": [...], "add": [...], "override": [...]}
// is laid over the base file's objects, giving a plain {"objects": [...]} document.

const std::set<std::string, std::less<>> kExtensionKeys = {"extends", "remove", "add", "override"};
// In an "add" entry "object" is required; without "parent" it goes to the top level, and "before"
// and "after" exclude each other.
const std::set<std::string, std::less<>> kAddKeys = {"object", "parent", "before", "after"};
// "path" and "fields" are required; "index" is allowed only together with "component".
const std::set<std::string, std::less<>> kOverrideKeys = {"path", "component", "index", "fields"};
// What an override without a component may change on the object itself.
const std::set<std::string, std::less<>> kObjectOverrideKeys = {"tag",      "active", "position",
                                                                "rotation", "scale",  "keepAcrossLoads"};


// The list holding the object at `path` and its place there; list null when there is none.
struct NodeSlot {
    // The list is given with the index, not just the node, because erasing needs both. It points
    // into the document and goes stale when an enclosing list changes.
    json* list = nullptr;
    std::size_t index = 0;
};

// Walks down one name per turn. For "Court/Net" the first turn finds "Court" among the roots and
// moves on to its children with "Net" left; the second finds "Net", sees no further slash and
// returns its place. A missing name or children list gives an empty slot.
NodeSlot FindNodeSlot(json& objects, std::string_view path) {
    json* list = &objects;
    NodeSlot slot;
    while (true) {
        std::size_t slash = path.find('/');
        std::string_view head = path.substr(0, slash);
        if (!list->is_array()) return {};
        std::size_t i = 0;
        while (i < list->size() && NodeName((*list)[i]) != head) ++i;
        if (i == list->size()) return {};
        slot = {list, i};
        if (slash == std::string_view::npos) return slot;
        path = path.substr(slash + 1);
        auto children = (*list)[i].find("children");
        if (children == (*list)[i].end()) return {};
        list = &*children;
    }
}

json* FindNode(json& objects, std::string_view path) {
    NodeSlot slot = FindNodeSlot(objects, path);
    return slot.list ? &(*slot.list)[slot.index] : nullptr;
}

std::string ReadPath(const json& entry, const char* key, const Where& w) {
    auto it = entry.find(key);
    if (it == entry.end()) w.Fail(std::string("needs a \"") + key + "\"");
    // An empty path is refused, which lets ApplyAdds use an empty string for "no parent given".
    if (!it->is_string() || it->get_ref<const std::string&>().empty())
        w.Fail(std::string("\"") + key + "\" must be an object path");
    return it->get<std::string>();
}

void CheckKeys(const json& entry, const std::set<std::string, std::less<>>& allowed, const Where& w) {
    // Tested first because key() needs an object; callers rely on it too when they go on to look
    // up keys in the entry.
    if (!entry.is_object()) w.Fail("expected an object");
    for (auto it = entry.begin(); it != entry.end(); ++it)
        if (!allowed.count(it.key())) w.Fail("unknown key " + Quote(it.key()));
}

const json& ListOf(const json& doc, const char* key, const Where& w) {
    // Static because a reference is returned. A missing section thus reads as an empty list, as
    // each of the three is optional.
    static const json kEmpty = json::array();
    auto it = doc.find(key);
    if (it == doc.end()) return kEmpty;
    if (!it->is_array()) w.Fail(std::string("\"") + key + "\" must be a list");
    return *it;
}

// Entries apply one after another, each to what the last one left: after removing "Court", a later
// "Court/Net" fails, as the children went with it.
void ApplyRemoves(json& objects, const json& doc, const std::string& file, const std::string& base) {
    for (const json& p : ListOf(doc, "remove", Where{&file, {}, {}, {}})) {
        if (!p.is_string()) Where{&file, {}, {}, {}}.Fail("\"remove\" holds object paths");
        std::string path = p.get<std::string>();
        NodeSlot slot = FindNodeSlot(objects, path);
        if (!slot.list) Where{&file, path, {}, {}}.Fail("remove: " + Quote(base) + " has no object at this path");
        slot.list->erase(slot.index);
    }
}

// Entries apply in order, so a later one may name an object added by an earlier one as its parent
// or sibling.
void ApplyAdds(json& objects, const json& doc, const std::string& file, const std::string& base) {
    for (const json& entry : ListOf(doc, "add", Where{&file, {}, {}, {}})) {
        Where w{&file, {}, {}, {}};
        CheckKeys(entry, kAddKeys, w);
        auto node = entry.find("object");
        if (node == entry.end() || !node->is_object() || !node->contains("name") || !(*node)["name"].is_string())
            w.Fail("add: needs an \"object\" with a \"name\"");
        std::string name = (*node)["name"].get<std::string>();
        std::string parentPath = entry.contains("parent") ? ReadPath(entry, "parent", w) : std::string();
        w.objectPath = parentPath.empty() ? name : parentPath + "/" + name;
        json* list = &objects;
        if (!parentPath.empty()) {
            json* parent = FindNode(objects, parentPath);
            if (!parent) Where{&file, parentPath, {}, {}}.Fail("add: " + Quote(base) + " has no object at this path");
            if (!parent->contains("children")) (*parent)["children"] = json::array();
            list = &(*parent)["children"];
            if (!list->is_array()) w.Fail("add: the parent's children are not a list");
        }
        // A second object of the same name would be out of reach by path, so a clash fails instead
        // of adding it.
        for (const json& sibling : *list)
            if (NodeName(sibling) == name) w.Fail("add: there is already an object at this path; override it instead");
        if (entry.contains("before") && entry.contains("after")) w.Fail("add: give \"before\" or \"after\", not both");
        // Without "before" or "after" the object goes last.
        std::size_t at = list->size();
        for (const char* key : {"before", "after"}) {
            if (!entry.contains(key)) continue;
            if (!entry[key].is_string()) w.Fail(std::string("add: \"") + key + "\" names a sibling object");
            std::string sibling = entry[key].get<std::string>();
            std::size_t i = 0;
            while (i < list->size() && NodeName((*list)[i]) != sibling) ++i;
            if (i == list->size()) w.Fail(std::string("add: no sibling ") + Quote(sibling) + " to add it " + key);
            // With siblings A, B, C, "before" B gives place 1 and A, new, B, C; "after" B gives
            // place 2 and A, B, new, C.
            at = std::string_view(key) == "before" ? i : i + 1;
        }
        list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), *node);
    }
}

// Changes fields of objects, or of one component on them. A value replaces the old one whole and
// is not merged: a list in "fields" takes the place of the base's list.
void ApplyOverrides(json& objects, const json& doc, const std::string& file, const std::string& base) {
    for (const json& entry : ListOf(doc, "override", Where{&file, {}, {}, {}})) {
        Where w{&file, {}, {}, {}};
        CheckKeys(entry, kOverrideKeys, w);
        w.objectPath = ReadPath(entry, "path", w);
        json* node = FindNode(objects, w.objectPath);
        if (entry.contains("component")) {
            if (!entry["component"].is_string()) w.Fail("override: \"component\" must be a type name");
            w.component = entry["component"].get<std::string>();
        }
        // Tested after the component name is read, so that the message can name it too.
        if (!node) w.Fail("override: " + Quote(base) + " has no object at this path");
        auto fields = entry.find("fields");
        if (fields == entry.end() || !fields->is_object()) w.Fail("override: needs \"fields\", an object");
        if (w.component.empty()) {
            if (entry.contains("index")) w.Fail("override: \"index\" picks a component; name the \"component\"");
            for (auto it = fields->begin(); it != fields->end(); ++it) {
                // Name, components and children are not in the allowed set, so this cannot rename
                // an object or swap its contents.
                if (!kObjectOverrideKeys.count(it.key())) {
                    w.field = it.key();
                    w.Fail("override: not something an object has; to change a component name its \"component\"");
                }
                (*node)[it.key()] = *it;
            }
            continue;
        }
        // Components of the wanted type in list order; "index" counts among these alone. With
        // types A, B, A, B, component B at index 1 is the fourth entry.
        std::vector<json*> matches;
        if (auto cs = node->find("components"); cs != node->end() && cs->is_array())
            for (json& c : *cs)
                if (c.is_object() && c.value("type", std::string()) == w.component) matches.push_back(&c);
        std::size_t index = 0;
        if (auto ix = entry.find("index"); ix != entry.end()) {
            // The parser stores whole numbers from 0 up as unsigned, so -1 and 1.5 both fail here.
            if (!ix->is_number_unsigned()) w.Fail("override: \"index\" must be a whole number from 0");
            index = ix->get<std::size_t>();
        } else if (matches.size() > 1) {
            w.Fail("override: the object has " + std::to_string(matches.size()) +
                   " of these components; say which with \"index\"");
        }
        // Ahead of the range check, which would otherwise report a missing component as a bad
        // index.
        if (matches.empty()) w.Fail("override: the object has no such component in " + Quote(base));
        if (index >= matches.size()) w.Fail("override: \"index\" is past the object's components of this type");
        // Keys are not checked against the component here; one that it has no field for is
        // reported when the built scene is bound.
        for (auto it = fields->begin(); it != fields->end(); ++it) {
            if (it.key() == "type") {
                w.field = "type";
                w.Fail("override: a component's type cannot be changed; remove the object or add another");
            }
            (*matches[index])[it.key()] = *it;
        }
    }
}

// Reads the base, expands it first if it extends another scene itself, then lays this document's
// changes over the result. If a extends b and b extends c, the objects of c get the changes of b
// and then those of a. The chain holds the files being expanded.
json ExpandExtension(const json& doc, const std::string& file, std::vector<std::string>& chain,
                     std::vector<std::string>* basesRead) {
    Where w{&file, {}, {}, {}};
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (!kExtensionKeys.count(it.key()))
            w.Fail("unknown key " + Quote(it.key()) + " in a scene that extends another");
    const json& ext = doc["extends"];
    if (!ext.is_string()) w.Fail("\"extends\" names a scene");
    std::string base = ext.get<std::string>();
    // A base scene is a file beside this one: nothing may climb out of the folder.
    if (base.empty() || base.find("..") != std::string::npos || base.find('/') != std::string::npos ||
        base.find('\\') != std::string::npos)
        w.Fail("\"extends\" names a scene, not " + Quote(base));
    std::string baseFile = (std::filesystem::path(file).parent_path() / (base + ".json")).string();
    // Added before the check, so a scene that extends itself is caught as well. If a extends b and
    // b extends a, the second call has both in the chain and finds a again, which stops an endless
    // recursion.
    chain.push_back(file);
    for (const std::string& f : chain)
        if (f == baseFile) w.Fail("scenes extend each other in a circle through " + Quote(base));
    // Noted before reading, so a base that turns out broken or missing is in the list too.
    if (basesRead) basesRead->push_back(baseFile);
    json result = ReadJsonFile(baseFile);
    if (result.is_object() && result.contains("extends"))
        result = ExpandExtension(result, baseFile, chain, basesRead);
    if (!result.is_object() || !result.contains("objects") || !result["objects"].is_array())
        Where{&baseFile, {}, {}, {}}.Fail("a scene file holds an object with \"objects\"");
    json& objects = result["objects"];
    // The order matters: removing first lets a file put a new object in place of one with the same
    // name, and overriding last lets it change objects it has just added.
    ApplyRemoves(objects, doc, file, base);
    ApplyAdds(objects, doc, file, base);
    ApplyOverrides(objects, doc, file, base);
    return result;
}

}  // namespace

namespace {
// A file nested deeper than any of ours is refused before it is parsed: the
// builder and the binders recurse once per level.
void CheckFileDepth(const std::string& file, const std::string& text) {
    std::string problem;
    if (!CheckJsonDepth(text, problem)) throw LoadError(file + ": " + problem);
}
}  // namespace

// A document that does not extend another comes back as an unchanged copy. When given, basesRead
// receives the base files, nearest first.
json ExpandSceneExtension(const json& doc, const std::string& file, std::vector<std::string>* basesRead) {
    if (!doc.is_object() || !doc.contains("extends")) return doc;
    std::vector<std::string> chain;
    return ExpandExtension(doc, file, chain, basesRead);
}

json ReadJsonFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw LoadError(file + ": cannot read the file");
    std::stringstream ss;
    ss << in.rdbuf();
    // Before parsing, so that text nested too deeply never reaches the parser.
    CheckFileDepth(file, ss.str());
    json doc;
    std::string problem;
    if (!ParseOutsideJson(ss.str(), doc, problem)) throw LoadError(file + ": " + problem);
    return doc;
}

BuiltTree BuildScene(Engine& engine, const json& doc, const std::string& file, int sceneHandle) {
    // The expanded document has no "extends" left, so this calls itself once. It is a temporary
    // that lives until the inner call returns, long enough for the node pointers the builder
    // keeps. Messages name the extending file, also for objects that came from a base.
    if (doc.is_object() && doc.contains("extends"))
        return BuildScene(engine, ExpandSceneExtension(doc, file), file, sceneHandle);
    // On a throw, the objects built so far go with the exception: none of their
    // components has run yet.
    {
        Where w{&file, {}, {}, {}};
        if (!doc.is_object()) w.Fail("a scene file holds an object with \"objects\"");
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "objects") w.Fail("unknown key " + Quote(it.key()));
        auto it = doc.find("objects");
        if (it == doc.end() || !it->is_array()) w.Fail("a scene file holds an object with \"objects\"");
        // One builder for all the roots, bound after the last is built, so a field under one root
        // may name an object under another.
        Builder b(engine, file, sceneHandle);
        for (const json& node : *it) {
            std::string name = NodeName(node);
            b.tree().roots.push_back(b.BuildNode(node, nullptr, name));
        }
        b.BindAll();
        return b.Take();
    }
}

BuiltTree BuildTemplate(Engine& engine, const TemplateData& t, int sceneHandle) {
    Builder b(engine, t.file, sceneHandle);
    // The root gets an empty path, so paths inside a template start below it and do not depend on
    // the root's name.
    b.tree().roots.push_back(b.BuildNode(t.root, nullptr, ""));
    b.BindAll();
    return b.Take();
}

struct FieldRecording {
    std::vector<std::vector<Recorded>> perComponent;  // in the order the copy pairs them
};

// Deleted here, where FieldRecording is complete, so that the values in it are destroyed too.
void FieldRecordingDeleter::operator()(FieldRecording* r) const { delete r; }

namespace {
// Every copied component takes its source's field values, the references among
// them pointed at the copies.
void CopyFields(const std::vector<std::pair<const Component*, Component*>>& pairs,
                const std::unordered_map<const Trackable*, Trackable*>& remap, FieldRecordingPtr* keep) {
    // A kept recording is replayed without reading the source again. It is matched by component
    // count alone, so the caller must pass it only with the tree it was made from, with the same
    // components and field values.
    if (keep && *keep && (*keep)->perComponent.size() == pairs.size()) {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            Replayer rep((*keep)->perComponent[i], remap);
            pairs[i].second->Fields(rep);
        }
        return;
    }
    // Null when the caller wants nothing kept; each recording is then dropped right after its
    // replay.
    FieldRecordingPtr made(keep ? new FieldRecording : nullptr);
    for (auto& [src, dst] : pairs) {
        Recorder rec;
        // Fields is not const because other visitors write through it; the recorder just reads.
        const_cast<Component*>(src)->Fields(rec);
        Replayer rep(rec.values, remap);
        dst->Fields(rep);
        // Moved after the replay, which reads the values by reference.
        if (made) made->perComponent.push_back(std::move(rec.values));
    }
    // Handed over at the end, so a throw halfway leaves the caller's recording as it was.
    if (keep) *keep = std::move(made);
}

// The objects under every root, then their fields, once every copy exists: a reference
// may point into a later root.
template <class Roots>
BuiltTree CloneRoots(Engine& engine, const Roots& roots, int sceneHandle, FieldRecordingPtr* keep) {
    BuiltTree tree;
    std::unordered_map<const Trackable*, Trackable*> remap;
    std::vector<std::pair<const Component*, Component*>> pairs;
    for (const SceneObject* root : roots) {
        // CloneNode pushes a root's copy ahead of its descendants, so the copy lands at this
        // index. If the first root brings three objects, the second root's copy is at index 3.
        std::size_t first = tree.objects.size();
        CloneNode(engine, *root, nullptr, sceneHandle, tree, remap, pairs);
        tree.roots.push_back(tree.objects[first].get());
    }
    CopyFields(pairs, remap, keep);
    return tree;
}
}  // namespace

BuiltTree CloneTree(Engine& engine, const SceneObject& original, int sceneHandle, FieldRecordingPtr* keep) {
    return CloneRoots(engine, std::array<const SceneObject*, 1>{&original}, sceneHandle, keep);
}

// Unlike separate CloneTree calls, this shares one map between the roots, so references from one
// root's tree into another's point at the copies.
BuiltTree CloneForest(Engine& engine, const std::vector<SceneObject*>& roots, int sceneHandle, FieldRecordingPtr* keep) {
    return CloneRoots(engine, roots, sceneHandle, keep);
}

void BindAsset(Engine& engine, Asset& asset, const json& doc, const std::string& file) {
    Where w{&file, {}, asset.TypeName(), {}};
    // An asset belongs to no scene, so there are no object paths: a field that names an object can
    // only be null or absent.
    PathMap none;
    const json empty = json::object();
    auto it = doc.find("fields");
    if (it != doc.end() && !it->is_object()) w.Fail("\"fields\" must be an object");
    JsonBinder b(engine, none, w);
    // Without "fields" the asset is bound against an empty object, so its fields are visited but
    // keep their values.
    b.BindAsset(it == doc.end() ? empty : *it, asset);
}

}  // namespace eng
