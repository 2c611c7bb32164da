#include "object/object_descriptor.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The interned texts: lasting copies, never freed, found through an open-addressed table of their
// addresses hashed by their bytes (FNV-1a), kept at most half full.
class InternedTexts {
public:
    const char* Find(const char* text) {
        uint32_t hash = 2166136261u;
        size_t length = 0;
        for (; text[length] != 0; ++length) hash = (hash ^ static_cast<uint8_t>(text[length])) * 16777619u;
        for (uint32_t i = hash & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.text == nullptr) return Add(slot, text, length, hash);
            if (slot.hash == hash && std::memcmp(slot.text, text, length + 1) == 0) return slot.text;
        }
    }

private:
    struct Slot {
        const char* text = nullptr;
        uint32_t hash = 0;
    };
    const char* Add(Slot& slot, const char* text, size_t length, uint32_t hash) {
        char* copy = new char[length + 1];
        std::memcpy(copy, text, length + 1);
        slot = Slot{copy, hash};
        if (++count_ * 2 > mask_ + 1) Grow();
        return copy;
    }
    void Grow() {
        std::vector<Slot> old(static_cast<size_t>(mask_) + 1);
        old.swap(slots_);
        slots_.assign(old.size() * 2, Slot{});
        mask_ = static_cast<uint32_t>(slots_.size() - 1);
        for (const Slot& s : old) {
            if (s.text == nullptr) continue;
            uint32_t i = s.hash & mask_;
            while (slots_[i].text != nullptr) i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_ = std::vector<Slot>(256);
    uint32_t mask_ = 255;
    uint32_t count_ = 0;
};

}  // namespace

const char* InternedText(const char* text) {
    static auto* texts = new InternedTexts();
    // The same few texts come back at the same addresses (a loaded file's names, a class's table):
    // the copy last found for an address is taken again while the text there still equals it.
    struct Recent {
        const char* given = nullptr;
        const char* interned = nullptr;
    };
    static Recent recent[64];
    Recent& r = recent[(reinterpret_cast<uintptr_t>(text) >> 3) & 63];
    if (r.given == text && (text == r.interned || std::strcmp(text, r.interned) == 0)) return r.interned;
    const char* interned = texts->Find(text);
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
