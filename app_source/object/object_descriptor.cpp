#include "object/object_descriptor.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

}  // namespace

const char* InternedText(const char* text) {
    // Node-based, so a text keeps its address while others are added; never freed.
    static auto* texts = new std::unordered_set<std::string, TextHash, std::equal_to<>>();
    // The same few texts come back at the same addresses (a loaded file's names, a class's table):
    // the copy last found for an address is taken again while the text there still equals it.
    struct Recent {
        const char* given = nullptr;
        const char* interned = nullptr;
    };
    static Recent recent[64];
    Recent& r = recent[(reinterpret_cast<uintptr_t>(text) >> 3) & 63];
    if (r.given == text && (text == r.interned || std::strcmp(text, r.interned) == 0)) return r.interned;
    const std::string_view view(text);
    auto found = texts->find(view);
    const char* interned = found != texts->end() ? found->c_str() : texts->emplace(view).first->c_str();
    r = Recent{text, interned};
    return interned;
}

const CObjectDescriptor* CObjectDescriptor::Root() {
    static const CObjectDescriptor* root = new CObjectDescriptor();
    return root;
}

bool CObjectDescriptor::IsA(int32_t id) const {
    if (id == 1) return true;
    const int32_t* ids = typeChain_.Ints();
    for (int32_t i = typeChain_.Count() - 1; i >= 0; --i) {
        if (ids[i] == id) return true;
    }
    return false;
}

void CObjectDescriptor::CopyChainOf(const CObjectDescriptor& other) {
    for (int32_t i = 0; i < other.typeChain_.Count(); ++i) typeChain_.PushInt(other.typeChain_.GetInt(i));
}

const CObjectDescriptor* CObjectDescriptor::RememberType(int32_t id, const CObjectDescriptor* to) const {
    typeSteps_[nextTypeStep_] = TypeStep{id, to};
    nextTypeStep_ = static_cast<uint8_t>((nextTypeStep_ + 1) % kRememberedSteps);
    return to;
}

const CObjectDescriptor* CObjectDescriptor::RememberName(const char* text, const CObjectDescriptor* to) const {
    nameSteps_[nextNameStep_] = NameStep{InternedText(text), to};
    nextNameStep_ = static_cast<uint8_t>((nextNameStep_ + 1) % kRememberedSteps);
    return to;
}

const CObjectDescriptor* CObjectDescriptor::WithType(int32_t id) const {
    for (const TypeStep& step : typeSteps_) {
        if (step.to != nullptr && step.id == id) return step.to;
    }
    if (typeChain_.Count() > 0 && IsA(id)) return RememberType(id, this);
    auto found = byType_.find(id);
    if (found != byType_.end()) return RememberType(id, found->second);
    auto* next = new CObjectDescriptor();
    next->CopyChainOf(*this);
    next->typeChain_.PushInt(id);
    classNames_.CopyTo(next->classNames_);
    next->className_ = className_;
    next->typeId_ = id;
    byType_.emplace(id, next);
    return RememberType(id, next);
}

const CObjectDescriptor* CObjectDescriptor::WithClassName(const char* text) const {
    if (text == nullptr) return this;
    for (const NameStep& step : nameSteps_) {
        if (step.to != nullptr && (step.text == text || std::strcmp(step.text, text) == 0)) return step.to;
    }
    if (IsClassName(text)) return RememberName(text, this);
    auto found = byName_.find(std::string_view(text));
    if (found != byName_.end()) return RememberName(text, found->second);
    auto* next = new CObjectDescriptor();
    next->CopyChainOf(*this);
    classNames_.CopyTo(next->classNames_);
    next->classNames_.Add(text);
    next->className_ = InternedText(text);
    next->typeId_ = typeId_;
    byName_.emplace(std::string_view(next->className_), next);
    return RememberName(next->className_, next);
}

const CObjectDescriptor* CObjectDescriptor::WithClassNamesOf(const CObjectDescriptor* names) const {
    if (names == this || classNames_ == names->classNames_) return this;
    const CObjectDescriptor* d = Root();
    for (int32_t i = 0; i < typeChain_.Count(); ++i) d = d->WithType(typeChain_.GetInt(i));
    for (int32_t i = 0; i < names->classNames_.Count(); ++i) d = d->WithClassName(names->classNames_.GetAt(i));
    return d;
}
