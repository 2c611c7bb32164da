// Short texts that many objects hold alike (the names of an element's scripts, the parts of a frame,
// labels a document repeats): the last few stored are remembered, and one that comes again is
// given as its lasting (interned) copy, which a string shows without a block of its own
// (CString::AssignLasting). Only a text that comes a second time is made lasting, so texts stored
// once are never kept for the rest of the program. Each thread keeps its own.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/text_string.h"
#include "object/object_descriptor.h"

class CRepeatedTexts {
public:
    static constexpr int32_t kLongest = 31;  // a longer text is not remembered
    // The bytes a text may be compared by when it is read by words: the room it needs after its
    // start (CObjectFile::kTextTailRoom gives at least as much past the end of a file's text).
    static constexpr int32_t kWordBytes = kLongest + 1;

    // Shows the text in the string from its lasting copy when it is one of the texts remembered;
    // false (the string untouched) when it is not. With byWords the text can be read kWordBytes
    // bytes from its start whatever its length, and is compared a word at a time.
    bool ShowIfRepeated(CString& to, const char* text, bool byWords = false) {
        int32_t length = 0;
        const char* lasting = Lasting(text, byWords, length);
        if (lasting == nullptr) return false;
        to.AssignLasting(lasting, length);
        return true;
    }
    // Remembers a text of that many bytes (one ShowIfRepeated did not find), in place of
    // the one remembered longest.
    void Remember(const char* text, int32_t length) {
        if (length <= 0 || length > kLongest) return;
        Slot& slot = slots_[next_];
        next_ = (next_ + 1) % kSlots;
        slot.lasting = nullptr;
        slot.length = length;
        std::memset(slot.text, 0, sizeof slot.text);
        std::memcpy(slot.text, text, static_cast<size_t>(length) + 1);
        for (int32_t i = 0; i < kWords; ++i) slot.masks[i] = WordMask(length, i);
    }

private:
    static constexpr int32_t kWords = kWordBytes / 8;
    struct Slot {
        const char* lasting;  // null until the text came a second time
        int32_t length;       // 0: the slot is free
        char text[kLongest + 1];  // zero after the text
        uint64_t masks[kWords];   // per word of text, the bytes of the text and its terminator
    };
    // The mask of the bytes of word i that a text of that length holds, its terminator included.
    static uint64_t WordMask(int32_t length, int32_t i) {
        const int32_t bytes = length + 1 - 8 * i;
        if (bytes <= 0) return 0;
        return bytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1;
    }
    static uint64_t WordAt(const char* text, int32_t i) {
        uint64_t word;
        std::memcpy(&word, text + 8 * i, 8);
        return word;
    }
    // Whether the words after the first, which agree, agree too.
    static bool RestSameByWords(const Slot& slot, const char* text) {
        uint64_t differ = 0;
        for (int32_t i = 1; i < kWords; ++i) differ |= (WordAt(text, i) ^ WordAt(slot.text, i)) & slot.masks[i];
        return differ == 0;
    }
    // The lasting copy of the text, and its length, when it is one of the texts remembered; else null.
    const char* Lasting(const char* text, bool byWords, int32_t& length) {
        if constexpr (std::endian::native == std::endian::little) {
            if (byWords) {
                // The first word tells nearly every text apart: the others are compared on a match.
                const uint64_t first = WordAt(text, 0);
                for (Slot& slot : slots_) {
                    if (slot.length == 0 || ((first ^ WordAt(slot.text, 0)) & slot.masks[0]) != 0) continue;
                    if (slot.length < 8 || RestSameByWords(slot, text)) return Found(slot, length);
                }
                return nullptr;
            }
        }
        for (Slot& slot : slots_) {
            if (slot.length == 0 || slot.text[0] != text[0] || std::strcmp(slot.text, text) != 0) continue;
            return Found(slot, length);
        }
        return nullptr;
    }
    static const char* Found(Slot& slot, int32_t& length) {
        if (slot.lasting == nullptr) slot.lasting = InternedText(slot.text);
        length = slot.length;
        return slot.lasting;
    }
    static constexpr int32_t kSlots = 4;
    Slot slots_[kSlots];
    int32_t next_;
};
