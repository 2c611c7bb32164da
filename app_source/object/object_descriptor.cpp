#include "object/object_descriptor.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// FNV-1a of a text's bytes; its length comes out in length.
uint32_t HashOfText(const char* text, size_t& length) {
    uint32_t hash = 2166136261u;
    size_t n = 0;
    for (; text[n] != 0; ++n) hash = (hash ^ static_cast<uint8_t>(text[n])) * 16777619u;
    length = n;
    return hash;
}

// The interned texts: lasting copies, never freed, found through an open-addressed table of their
// addresses hashed by their bytes, kept at most half full. One table serves every thread: it is
// looked through under its lock.
class InternedTexts {
public:
    const char* Find(const char* text, size_t length, uint32_t hash) {
        std::lock_guard<std::mutex> guard(lock_);
        Slot& slot = Locate(text, length, hash);
        if (slot.text != nullptr) return slot.text;
        char* copy = new char[length + 1];
        std::memcpy(copy, text, length + 1);
        Fill(slot, copy, length, hash);
        return copy;
    }
    // Takes a lasting text as it is, where no equal text is kept yet.
    void Keep(const char* text, size_t length, uint32_t hash) {
        std::lock_guard<std::mutex> guard(lock_);
        Slot& slot = Locate(text, length, hash);
        if (slot.text == nullptr) Fill(slot, text, length, hash);
    }

private:
    struct Slot {
        const char* text = nullptr;
        uint32_t hash = 0;
        uint32_t length = 0;
    };
    // The slot that holds an equal text, else the empty slot where it would go.
    Slot& Locate(const char* text, size_t length, uint32_t hash) {
        for (uint32_t i = hash & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.text == nullptr ||
                (slot.hash == hash && slot.length == length && std::memcmp(slot.text, text, length) == 0))
                return slot;
        }
    }
    void Fill(Slot& slot, const char* text, size_t length, uint32_t hash) {
        slot = Slot{text, hash, static_cast<uint32_t>(length)};
        if (++count_ * 2 > mask_ + 1) Grow();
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
    std::mutex lock_;
    std::vector<Slot> slots_ = std::vector<Slot>(256);
    uint32_t mask_ = 255;
    uint32_t count_ = 0;
};

// What each thread remembers of the texts it interned lately. The same few texts come back at the
// same addresses (a class's table): the copy last found for an address is taken again while the text
// there still equals it. A loaded file's names lie each at an address of its own, but a handful of
// names recur: the copies lately found are kept by hash too, and one of them that equals the text is
// taken without the lock.
struct RecentByAddress {
    const char* given;
    const char* interned;
};
struct RecentByHash {
    const char* interned;
    uint32_t hash;
    uint32_t length;
};
constinit thread_local RecentByAddress t_byAddress[64] = {};
constinit thread_local RecentByHash t_byHash[64] = {};

InternedTexts& Texts() {
    static auto* texts = new InternedTexts();
    return *texts;
}

}  // namespace

const char* InternedText(const char* text) {
    RecentByAddress& r = t_byAddress[(reinterpret_cast<uintptr_t>(text) >> 3) & 63];
    if (r.given == text && (text == r.interned || std::strcmp(text, r.interned) == 0)) return r.interned;
    size_t length;
    const uint32_t hash = HashOfText(text, length);
    RecentByHash& h = t_byHash[hash & 63];
    const char* interned;
    if (h.interned != nullptr && h.hash == hash && h.length == length && std::memcmp(h.interned, text, length) == 0) {
        interned = h.interned;
    } else {
        interned = Texts().Find(text, length, hash);
        h = RecentByHash{interned, hash, static_cast<uint32_t>(length)};
    }
    r = RecentByAddress{text, interned};
    return interned;
}

void InternLastingText(const char* text) {
    size_t length;
    const uint32_t hash = HashOfText(text, length);
    Texts().Keep(text, length, hash);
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
