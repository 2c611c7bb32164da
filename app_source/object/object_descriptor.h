// What all objects of one class share: the type chain (32-bit type ids from the root down), the class
// names and the current class name. A descriptor is made once per distinct chain and never changes;
// an object that adds a type or a class name moves on to the descriptor one step further, made on the
// first such step and kept for the life of the program.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "core/string_list.h"
#include "core/vector.h"

class CObjectDescriptor {
public:
    // The descriptor of an object before its first type: no types, no class names, type id 1.
    static const CObjectDescriptor* Root();

    // This chain with one more type; itself when the chain already holds it (type 1 always counts as
    // held once the chain has a type).
    const CObjectDescriptor* WithType(int32_t id) const;
    // These class names with one more; itself when the name is already among them.
    const CObjectDescriptor* WithClassName(const char* text) const;
    // This type chain with the class names of another descriptor.
    const CObjectDescriptor* WithClassNamesOf(const CObjectDescriptor* names) const;

    bool IsA(int32_t id) const;
    bool IsClassName(const char* text) const { return text != nullptr && classNames_.Find(text) != -1; }
    int32_t TypeId() const { return typeId_; }
    const char* ClassName() const { return className_; }
    int32_t TypeChainCount() const { return typeChain_.Count(); }
    int32_t TypeChainAt(int32_t i) const { return typeChain_.GetInt(i); }
    const CStringList& ClassNames() const { return classNames_; }

    CObjectDescriptor(const CObjectDescriptor&) = delete;
    CObjectDescriptor& operator=(const CObjectDescriptor&) = delete;

private:
    CObjectDescriptor() = default;
    ~CObjectDescriptor() = default;
    void CopyChainOf(const CObjectDescriptor& other);

    // The last few steps taken from this descriptor and where they led (itself included): the
    // constructors of a class take the same steps for every object they make.
    static constexpr int kRememberedSteps = 4;
    struct TypeStep {
        int32_t id = 0;
        const CObjectDescriptor* to = nullptr;
    };
    struct NameStep {
        const char* text = nullptr;  // an interned copy
        const CObjectDescriptor* to = nullptr;
    };
    const CObjectDescriptor* RememberType(int32_t id, const CObjectDescriptor* to) const;
    const CObjectDescriptor* RememberName(const char* text, const CObjectDescriptor* to) const;

    CVector typeChain_;
    CStringList classNames_;
    const char* className_ = "";
    int32_t typeId_ = 1;
    mutable std::unordered_map<int32_t, CObjectDescriptor*> byType_;
    mutable std::unordered_map<std::string_view, CObjectDescriptor*> byName_;
    mutable TypeStep typeSteps_[kRememberedSteps];
    mutable NameStep nameSteps_[kRememberedSteps];
    mutable uint8_t nextTypeStep_ = 0;
    mutable uint8_t nextNameStep_ = 0;
};

// The one lasting copy of a text: equal texts give the same pointer, kept for the life of the program.
const char* InternedText(const char* text);
// Makes a text that lasts as long as the program (a literal) the lasting copy of its characters,
// unless they have one already: InternedText then answers with that very address.
void InternLastingText(const char* text);
