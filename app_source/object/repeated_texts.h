// Short texts that many objects hold alike (the names of an element's scripts, the parts of a frame,
// labels a document repeats): the last few stored are remembered, and one that comes again is
// given as its lasting (interned) copy, which a string shows without a block of its own
// (CString::AssignLasting). Only a text that comes a second time is made lasting, so texts stored
// once are never kept for the rest of the program. Each thread keeps its own.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/text_string.h"
#include "object/object_descriptor.h"

class CRepeatedTexts {
public:
    static constexpr int32_t kLongest = 31;  // a longer text is not remembered

    // Shows the text in the string from its lasting copy when it is one of the texts remembered;
    // false (the string untouched) when it is not.
    bool ShowIfRepeated(CString& to, const char* text) {
        int32_t length = 0;
        const char* lasting = Lasting(text, length);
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
        std::memcpy(slot.text, text, static_cast<size_t>(length) + 1);
    }

private:
    // The lasting copy of the text, and its length, when it is one of the texts remembered; else null.
    const char* Lasting(const char* text, int32_t& length) {
        for (Slot& slot : slots_) {
            if (slot.length == 0 || slot.text[0] != text[0] || std::strcmp(slot.text, text) != 0) continue;
            if (slot.lasting == nullptr) slot.lasting = InternedText(slot.text);
            length = slot.length;
            return slot.lasting;
        }
        return nullptr;
    }
    static constexpr int32_t kSlots = 4;
    struct Slot {
        const char* lasting;  // null until the text came a second time
        int32_t length;       // 0: the slot is free
        char text[kLongest + 1];
    };
    Slot slots_[kSlots];
    int32_t next_;
};
