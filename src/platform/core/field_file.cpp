#include "platform/core/field_file.h"

#include <cfloat>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/base/json_depth.h"
#include "platform/core/scene_data.h"

namespace eng {
using nlohmann::json;

namespace {

// Walks a target's fields twice: first to check every value against the kind of
// its field, then, only when all of them fit, to write them. A staged write would
// not do: an enum field is visited through a temporary int.
class FieldFileBinder final : public FieldVisitor {
public:
    FieldFileBinder(const json& obj, const std::string& origin, const char* typeName)
        : obj_(obj), origin_(origin), typeName_(typeName) {}

    bool Check(const std::function<void(FieldVisitor&)>& fields, std::string& error) {
        writing_ = false;
        fields(*this);
        if (error_.empty())
            for (auto it = obj_.begin(); it != obj_.end(); ++it)
                if (!seen_.count(it.key())) {
                    error_ = origin_ + ": " + typeName_ + " has no field \"" + it.key() + "\"";
                    break;
                }
        error = error_;
        return error_.empty();
    }
    void Write(const std::function<void(FieldVisitor&)>& fields) {
        writing_ = true;
        fields(*this);
    }

protected:
    void Bool(const char* name, bool& v) override {
        const json* j = Get(name);
        if (!j) return;
        if (!j->is_boolean()) return Fail(name, "expected true or false, got " + Describe(*j));
        if (writing_) v = j->get<bool>();
    }
    void Int(const char* name, int& v) override {
        const json* j = Get(name);
        if (!j) return;
        if (!j->is_number_integer()) return Fail(name, "expected a whole number, got " + Describe(*j));
        bool fits = j->is_number_unsigned()
                        ? j->get<std::uint64_t>() <= INT32_MAX
                        : j->get<std::int64_t>() >= INT32_MIN && j->get<std::int64_t>() <= INT32_MAX;
        if (!fits) return Fail(name, "the number " + j->dump() + " is out of range");
        if (writing_) v = static_cast<int>(j->get<std::int64_t>());
    }
    void Float(const char* name, float& v) override {
        const json* j = Get(name);
        if (!j) return;
        if (!IsFloat(*j)) return Fail(name, "expected a number, got " + Describe(*j));
        if (writing_) v = static_cast<float>(j->get<double>());
    }
    void String(const char* name, std::string& v) override {
        const json* j = Get(name);
        if (!j) return;
        if (!j->is_string()) return Fail(name, "expected a string, got " + Describe(*j));
        if (writing_) v = j->get<std::string>();
    }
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
    bool BeginList(const char* name, std::size_t&) override {
        Unsupported(name, "a list");
        return false;
    }
    void EnterElement(std::size_t) override {}
    void LeaveElement() override {}
    void EndList() override {}
    bool BeginStruct(const char* name) override {
        Unsupported(name, "a group of fields");
        return false;
    }
    void EndStruct() override {}

private:
    static bool IsFloat(const json& j) {
        return j.is_number() && j.get<double>() >= -FLT_MAX && j.get<double>() <= FLT_MAX;
    }
    static std::string Describe(const json& j) {
        return j.is_number() ? "the number " + j.dump() : std::string(j.type_name());
    }

    // Lists and nested structs are never entered, so every name here is top level.
    const json* Get(const char* name) {
        if (name[0] == '\0') return nullptr;
        seen_.insert(name);
        auto it = obj_.find(name);
        return it == obj_.end() ? nullptr : &*it;
    }
    void Fail(const char* name, const std::string& problem) {
        if (error_.empty()) error_ = origin_ + ": " + typeName_ + " field \"" + name + "\": " + problem;
    }
    void Unsupported(const char* name, const char* kind) {
        if (Get(name)) Fail(name, std::string("is ") + kind + ", which a field file cannot set");
    }

    const json& obj_;
    const std::string& origin_;
    const char* typeName_;
    bool writing_ = false;
    std::set<std::string, std::less<>> seen_;
    std::string error_;
};

bool ApplyJson(const json& doc, const std::string& origin, const char* typeName,
               const std::function<void(FieldVisitor&)>& fields, std::string& error) {
    if (!doc.is_object()) {
        error = origin + ": expected an object of field names and values";
        return false;
    }
    FieldFileBinder binder(doc, origin, typeName);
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
        error = origin + ": " + problem;
        return false;
    }
    return ApplyJson(
        doc, origin, target.TypeName(), [&](FieldVisitor& f) { target.Fields(f); }, error);
}

}  // namespace eng
