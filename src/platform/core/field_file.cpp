/*
 * Sets the fields of a component or asset from a JSON object, all or nothing, and reports failure
 * through a returned false and an error text. File and text input are each parsed first and then
 * meet in one routine that takes the target as a callback walking its fields, so the binder knows
 * neither class. The binder follows that walk with a stack of frames, one for each object or list
 * it is inside, and looks up each visited name in the top frame. A field the document leaves out
 * keeps its value, while a key the target lacks is an error.
 */
#include "platform/core/field_file.h"

#include <cfloat>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "platform/base/json_depth.h"
#include "platform/core/scene_data.h"

namespace eng {
using nlohmann::json;

namespace {

// Walks a target's fields twice: first to check every value against the kind of
// its field, then, only when all of them fit, to write them. A staged write would
// not do: an enum field is visited through a temporary int. A list is sized to
// its value's length as it is checked (its elements must exist to be visited);
// should a later value not fit, a third walk sizes every list back, so the
// target is left as it was.
class FieldFileBinder final : public FieldVisitor {
public:
    FieldFileBinder(const json& obj, const std::string& origin, const char* typeName)
        : origin_(origin), typeName_(typeName) {
        // The root frame has an empty path, so top-level fields appear in messages under their
        // bare names. It is never popped: each walk has to end with the stack back at this frame,
        // since the next one starts from it.
        frames_.push_back({&obj, nullptr, 0, "", {}});
    }

    bool Check(const std::function<void(FieldVisitor&)>& fields, std::string& error) {
        mode_ = Mode::Checking;
        fields(*this);
        // Has to come after the walk, because a key counts as known only once the target has asked
        // for it. Nested objects get the same test in EndStruct; the root has no such call.
        if (error_.empty()) Unknown(frames_.front());
        error = error_;
        if (!error_.empty()) {
            mode_ = Mode::Restoring;
            fields(*this);
        }
        return error_.empty();
    }
    // Call only after Check returned true: by then each list already has its new length and each
    // value is known to fit.
    void Write(const std::function<void(FieldVisitor&)>& fields) {
        mode_ = Mode::Writing;
        fields(*this);
    }

protected:
    void Bool(const char* name, bool& v) override {
        const json* j = Get(name);
        if (!j) return;
        if (!j->is_boolean()) return Fail(name, "expected true or false, got " + Describe(*j));
        if (writing()) v = j->get<bool>();
    }
    void Int(const char* name, int& v) override {
        const json* j = Get(name);
        if (!j) return;
        if (!j->is_number_integer()) return Fail(name, "expected a whole number, got " + Describe(*j));
        // An unsigned value is compared as 64-bit unsigned, because 18446744073709551615 read as
        // signed would turn into -1 and pass. 3000000000 is above 2147483647 and is refused. A
        // number written as 1.0 never gets here, since JSON holds it as floating point.
        bool fits = j->is_number_unsigned()
                        ? j->get<std::uint64_t>() <= INT32_MAX
                        : j->get<std::int64_t>() >= INT32_MIN && j->get<std::int64_t>() <= INT32_MAX;
        if (!fits) return Fail(name, "the number " + j->dump() + " is out of range");
        if (writing()) v = static_cast<int>(j->get<std::int64_t>());
    }
    void Float(const char* name, float& v) override {
        const json* j = Get(name);
        if (!j) return;
        if (!IsFloat(*j)) return Fail(name, "expected a number, got " + Describe(*j));
        if (writing()) v = static_cast<float>(j->get<double>());
    }
    void String(const char* name, std::string& v) override {
        const json* j = Get(name);
        if (!j) return;
        if (!j->is_string()) return Fail(name, "expected a string, got " + Describe(*j));
        if (writing()) v = j->get<std::string>();
    }
    // These kinds fail only when the document names the field; a target may have them as long as
    // the file leaves them alone.
    void Vec3(const char* name, Vector3&) override { Unsupported(name, "a 3-vector"); }
    void Col(const char* name, Color&) override { Unsupported(name, "a colour"); }
    void Tmpl(const char* name, Template&) override { Unsupported(name, "a template"); }
    bool Reference(const char* name, Trackable*&, RefPicker, const char*) override {
        Unsupported(name, "a reference");
        return false;
    }
    bool AssetRef(const char* name, Asset*&, const char*) override {
        Unsupported(name, "an asset");
        return false;
    }
    bool BeginList(const char* name, std::size_t& count) override {
        const std::string path = PathOf(name);
        if (mode_ == Mode::Restoring) {
            // Back to the length it had; the elements it kept were never written.
            auto it = sizes_.find(path);
            // No recorded length means the check never entered this list, so it was not resized
            // and needs no undoing.
            if (it == sizes_.end()) return false;
            count = it->second;
            frames_.push_back({nullptr, nullptr, 0, path, {}});
            return true;
        }
        const json* j = Get(name);
        // After the first error no further list is entered, so none is resized that would then
        // have to be put back.
        if (!j || !error_.empty()) return false;
        if (!j->is_array()) {
            Fail(name, "expected a list, got " + Describe(*j));
            return false;
        }
        // Must run before count is overwritten, as this is the only record of the old length.
        if (mode_ == Mode::Checking) sizes_.emplace(path, count);
        count = j->size();
        frames_.push_back({j, nullptr, 0, path, {}});
        return true;
    }
    void EnterElement(std::size_t i) override {
        Frame& f = frames_.back();
        f.index = i;
        // While restoring, a list frame has no node, so its elements stay null and Get finds
        // nothing for them.
        f.element = f.node ? &(*f.node)[i] : nullptr;
    }
    void LeaveElement() override { frames_.back().element = nullptr; }
    void EndList() override { frames_.pop_back(); }
    bool BeginStruct(const char* name) override {
        const std::string path = PathOf(name);
        // The restoring walk enters every struct without consulting the document, because a
        // resized list may lie inside it.
        const json* j = mode_ == Mode::Restoring ? nullptr : Get(name);
        if (mode_ != Mode::Restoring && (!j || !error_.empty())) return false;
        if (j && !j->is_object()) {
            Fail(name, "expected an object of field names and values, got " + Describe(*j));
            return false;
        }
        frames_.push_back({j, nullptr, 0, path, {}});
        return true;
    }
    void EndStruct() override {
        if (mode_ == Mode::Checking && error_.empty()) Unknown(frames_.back());
        frames_.pop_back();
    }

private:
    enum class Mode { Checking, Writing, Restoring };
    struct Frame {
        const json* node;     // the object or list this level reads; null while restoring
        const json* element;  // inside a list: the current element
        std::size_t index;
        std::string path;  // "localAdUnits[2]", for messages
        std::set<std::string, std::less<>> seen;
    };

    bool writing() const { return mode_ == Mode::Writing; }
    static bool IsFloat(const json& j) {
        return j.is_number() && j.get<double>() >= -FLT_MAX && j.get<double>() <= FLT_MAX;
    }
    static std::string Describe(const json& j) {
        return j.is_number() ? "the number " + j.dump() : std::string(j.type_name());
    }

    // An empty name stands for the current list element: in list "a" at index 2 it gives "a[2]",
    // and a field "b" of that element's struct becomes "a[2].b".
    std::string PathOf(const char* name) const {
        const Frame& f = frames_.back();
        if (name[0] == '\0') return f.path + "[" + std::to_string(f.index) + "]";
        return f.path.empty() ? std::string(name) : f.path + "." + name;
    }
    // An empty name is the current list element.
    const json* Get(const char* name) {
        Frame& f = frames_.back();
        if (!f.node) return nullptr;
        if (name[0] == '\0') return f.element;
        if (!f.node->is_object()) return nullptr;
        // Recorded even if the document lacks the key: the set holds what the target has, and
        // Unknown compares the document against it.
        f.seen.insert(name);
        auto it = f.node->find(name);
        // An explicit null in the document is returned as a value, not treated as absent, so the
        // kind checks refuse it.
        return it == f.node->end() ? nullptr : &*it;
    }
    void Unknown(const Frame& f) {
        for (auto it = f.node->begin(); it != f.node->end(); ++it)
            if (!f.seen.count(it.key())) {
                error_ = origin_ + ": " + typeName_ + " has no field \"" +
                         (f.path.empty() ? it.key() : f.path + "." + it.key()) + "\"";
                return;
            }
    }
    // Keeps the first problem only. This also lets the restoring walk pass over the bad value
    // again without changing the message.
    void Fail(const char* name, const std::string& problem) {
        if (error_.empty()) error_ = origin_ + ": " + typeName_ + " field \"" + PathOf(name) + "\": " + problem;
    }
    void Unsupported(const char* name, const char* kind) {
        if (Get(name)) Fail(name, std::string("is ") + kind + ", which a field file cannot set");
    }

    // Held by reference, like the document nodes in the frames, so both must outlive the binder.
    const std::string& origin_;
    const char* typeName_;
    Mode mode_ = Mode::Checking;
    std::vector<Frame> frames_;
    std::map<std::string, std::size_t> sizes_;  // each list's length before the check
    std::string error_;
};

bool ApplyJson(const json& doc, const std::string& origin, const char* typeName,
               const std::function<void(FieldVisitor&)>& fields, std::string& error) {
    if (!doc.is_object()) {
        error = origin + ": expected an object of field names and values";
        return false;
    }
    FieldFileBinder binder(doc, origin, typeName);
    // On failure Check has already put the list lengths back, so returning is enough.
    if (!binder.Check(fields, error)) return false;
    binder.Write(fields);
    error.clear();
    return true;
}

bool ApplyFile(const std::string& file, const char* typeName, const std::function<void(FieldVisitor&)>& fields,
               std::string& error) {
    json doc;
    try {
        doc = ReadJsonFile(file);
    } catch (const LoadError& e) {
        // Reading fails before any binder exists, so the target has not been visited yet.
        error = e.what();
        return false;
    }
    return ApplyJson(doc, file, typeName, fields, error);
}

}  // namespace

bool ApplyFieldFile(const std::string& file, Component& target, std::string& error) {
    return ApplyFile(
        file, target.TypeName(), [&](FieldVisitor& f) { target.Fields(f); }, error);
}

bool ApplyFieldFile(const std::string& file, Asset& target, std::string& error) {
    return ApplyFile(
        file, target.TypeName(), [&](FieldVisitor& f) { target.Fields(f); }, error);
}

bool ApplyFieldText(const std::string& text, const std::string& origin, Component& target, std::string& error) {
    json doc;
    std::string problem;
    if (!ParseOutsideJson(text, doc, problem)) {
        // The parser is not told where the text came from, so the origin is put in front of its
        // message here.
        error = origin + ": " + problem;
        return false;
    }
    return ApplyJson(
        doc, origin, target.TypeName(), [&](FieldVisitor& f) { target.Fields(f); }, error);
}

}  // namespace eng
