// Editor-set fields. A component lists them once:
//
//   void Fields(FieldVisitor& f) override {
//       f("pointsToWin", pointsToWin);
//       f("ball", ballTemplate);
//       f("player", player);
//   }
//
// The scene loader binds data to them, the cloner copies them.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/base/math.h"
#include "platform/core/object.h"

namespace eng {

class Asset;
class TemplateData;

// A template object stored as a resource ("Character prefabs/Player base prefab").
// In data a template field is given as its resource path.
struct Template {
    std::string path;
    const TemplateData* data = nullptr;
    explicit operator bool() const { return data != nullptr; }
};

// What a reference field accepts once the path has found an object.
using RefPicker = Trackable* (*)(SceneObject&);

namespace detail {
template <class T>
Trackable* PickRef(SceneObject& o) {
    if constexpr (std::is_same_v<T, SceneObject>) {
        return &o;
    } else {
        return o.GetComponent<T>();
    }
}
template <class T>
const char* RefTypeName() {
    if constexpr (std::is_same_v<T, SceneObject>) {
        return "object";
    } else {
        return T::kTypeName;
    }
}
template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};
}  // namespace detail

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    void operator()(const char* name, bool& v) { Bool(name, v); }
    void operator()(const char* name, int& v) { Int(name, v); }
    void operator()(const char* name, float& v) { Float(name, v); }
    void operator()(const char* name, std::string& v) { String(name, v); }
    void operator()(const char* name, Vector3& v) { Vec3(name, v); }
    void operator()(const char* name, Color& v) { Col(name, v); }
    void operator()(const char* name, Template& v) { Tmpl(name, v); }

    template <class E>
        requires std::is_enum_v<E>
    void operator()(const char* name, E& v) {
        int i = static_cast<int>(v);
        Int(name, i);
        v = static_cast<E>(i);
    }

    template <class T>
    void operator()(const char* name, Ref<T>& r) {
        Trackable* t = r.get();
        if (Reference(name, t, &detail::PickRef<T>, detail::RefTypeName<T>())) r = Ref<T>(static_cast<T*>(t));
    }

    template <class T>
        requires std::is_base_of_v<Asset, T>
    void operator()(const char* name, T*& a) {
        Asset* p = a;
        if (AssetRef(name, p, T::kTypeName)) a = static_cast<T*>(p);
    }

    // A plain struct with its own Fields(FieldVisitor&), stored as a nested object in data.
    template <class S>
        requires requires(S& s, FieldVisitor& f) { s.Fields(f); } && (!std::is_base_of_v<Component, S>) &&
                 (!std::is_base_of_v<Asset, S>)
    void operator()(const char* name, S& s) {
        if (!BeginStruct(name)) return;
        s.Fields(*this);
        EndStruct();
    }

    template <class E>
    void operator()(const char* name, std::vector<E>& list) {
        std::size_t n = list.size();
        if (!BeginList(name, n)) return;
        list.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            EnterElement(i);
            (*this)("", list[i]);
            LeaveElement();
        }
        EndList();
    }

protected:
    // Each returns after reading or writing `v`; an empty name means the current list element.
    virtual void Bool(const char* name, bool& v) = 0;
    virtual void Int(const char* name, int& v) = 0;
    virtual void Float(const char* name, float& v) = 0;
    virtual void String(const char* name, std::string& v) = 0;
    virtual void Vec3(const char* name, Vector3& v) = 0;
    virtual void Col(const char* name, Color& v) = 0;
    virtual void Tmpl(const char* name, Template& v) = 0;
    // Returns true when `target` was changed.
    virtual bool Reference(const char* name, Trackable*& target, RefPicker pick, const char* typeName) = 0;
    virtual bool AssetRef(const char* name, Asset*& asset, const char* typeName) = 0;
    // `count` comes in as the current size and goes out as the size to use.
    virtual bool BeginList(const char* name, std::size_t& count) = 0;
    virtual void EnterElement(std::size_t i) = 0;
    virtual void LeaveElement() = 0;
    virtual void EndList() = 0;
    virtual bool BeginStruct(const char* name) = 0;
    virtual void EndStruct() = 0;
};

// Data assets (outfits, saved values): plain field holders loaded by resource path.
class Asset {
public:
    virtual ~Asset() = default;
    virtual const char* TypeName() const = 0;
    virtual void Fields(FieldVisitor&) {}
    const std::string& resourcePath() const { return path_; }

private:
    friend class Resources;
    std::string path_;
};

#define ENG_ASSET(Type)                              \
public:                                              \
    static constexpr const char* kTypeName = #Type;  \
    const char* TypeName() const override { return kTypeName; }

}  // namespace eng
