// CTextFormat (script class "TextFormat", type id 375): the plain object of a text field's character
// format, with the properties of the player's TextFormat class. A property that holds null (bold,
// color, italic, leftMargin and size start so) counts as not set.
#pragma once

#include <cstdint>

#include "object/object.h"

constexpr int32_t kTypeTextFormat = 375;

class CTextFormat : public CObject {
public:
    explicit CTextFormat(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    // Construction from a script takes no arguments and does nothing more.
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
};

// The format when the unit is a TextFormat object, else null.
CTextFormat* AsTextFormat(CUnit* unit);
