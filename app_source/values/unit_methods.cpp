// The script methods every unit answers, the class-test methods of objects and the Number methods.
#include "values/unit_methods.h"

#include <cstring>

#include "core/number_text.h"
#include "core/text_string.h"
#include "object/array.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object.h"
#include "object/type_ids.h"
#include "values/value_units.h"

namespace {

CUnit* Text(const char* text) { return NewStringUnit(text); }
CUnit* Truth(bool value) { return NewBooleanUnit(value); }

// Null stands for "not an object". The cast is made only after IsObject() agrees, so callers must
// test the result before using any CObject member.
CObject* AsObject(CUnit* unit) { return unit->IsObject() ? static_cast<CObject*>(unit) : nullptr; }

// ---------------------------------------------------------------------------------------------
// Every unit

CUnit* Unit_copy(CUnit* self, CMethodCall&) { return self->Clone(58); }

// Does nothing, and reports nothing, unless both units are arrays. The flag value 58 is the one
// the script method copy passes to Clone, so change the two together.
void CopyArrayPart(CUnit* self, CUnit* target) {
    if (self->IsArray() && target->IsArray())
        static_cast<CArray*>(self)->CopyItemsTo(static_cast<CArray*>(target), 58);
}

void CopyObjectPart(CUnit* self, CUnit* target) {
    if (self->IsObject() && target->IsObject())
        static_cast<CObject*>(self)->CopyPropertiesTo(static_cast<CObject*>(target), 58);
}

// The two parts check the types independently: a pair that is both array and object gets its items
// and then its properties, a pair that is neither is left alone. The script gets no result unit,
// as with copyObjectTo and copyArrayTo, which run one half each.
CUnit* Unit_copyTo(CUnit* self, CMethodCall& call) {
    CUnit* target = call.Arg(0);
    CopyArrayPart(self, target);
    CopyObjectPart(self, target);
    return nullptr;
}

CUnit* Unit_copyObjectTo(CUnit* self, CMethodCall& call) {
    CopyObjectPart(self, call.Arg(0));
    return nullptr;
}

CUnit* Unit_copyArrayTo(CUnit* self, CMethodCall& call) {
    CopyArrayPart(self, call.Arg(0));
    return nullptr;
}

CUnit* Unit_copyPosition(CUnit* self, CMethodCall&) { return self->Clone(0x98); }
// The flags are those of copyPosition plus the bit 0x100.
CUnit* Unit_copyMorphPosition(CUnit* self, CMethodCall&) { return self->Clone(0x198); }
CUnit* Unit_getType(CUnit* self, CMethodCall&) { return Text(self->GetClassName()); }
CUnit* Unit_isType(CUnit* self, CMethodCall& call) { return Truth(self->IsClassName(call.ArgText(0))); }
CUnit* Unit_getName(CUnit* self, CMethodCall&) { return Text(self->GetName()); }

// Integer written in a radix of 2 to 36 with lower-case letters; negative values as their 32-bit
// unsigned form.
const char* IntegerInRadix(int32_t value, int32_t radix) {
    // The longest text is 32 binary digits and the terminator, so 40 bytes are enough. Being
    // static, the buffer is overwritten by the next call.
    static char buffer[40];
    // Unsigned arithmetic keeps the remainders non-negative: -1 becomes 4294967295, which radix 16
    // writes as "ffffffff".
    uint32_t rest = static_cast<uint32_t>(value);
    char* end = buffer + sizeof buffer - 1;
    char* p = end;
    *p = 0;
    // The test comes last so that 0 still writes one digit, "0".
    do {
        // Digits come out lowest first, so they are stored backwards from the terminator. For 255
        // in radix 16 the remainders are 15 and 15, giving "ff"; for 10 in radix 2 they are 0, 1,
        // 0, 1, giving "1010".
        uint32_t digit = rest % static_cast<uint32_t>(radix);
        *--p = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        rest /= static_cast<uint32_t>(radix);
    } while (rest != 0);
    // Points at the first digit, usually somewhere inside the buffer and not at its start.
    return p;
}

CUnit* Unit_toString(CUnit* self, CMethodCall& call) {
    // An argument matters only for units that count as numbers; other units ignore it and give
    // their ordinary text.
    if (call.ArgCount() > 0 && self->IsNumberCompatible(true)) {
        // The range must be checked before IntegerInRadix runs: radix 0 would divide by zero,
        // radix 1 would never bring the rest down to 0, and above 36 the digits would run past
        // 'z'. Within the range the value is taken as an integer first.
        int32_t radix = call.ArgInteger(0);
        // A radix outside 2..36 writes the ordinary text form, as radix 10 does.
        if (radix != 10 && radix >= 2 && radix <= 36) return Text(IntegerInRadix(self->AsInteger(call.ctx), radix));
    }
    return Text(self->AsText(call.ctx));
}

CUnit* Unit_isMethod(CUnit* self, CMethodCall& call) {
    // Answers the number 1 or 0, where isType and the other tests here answer a Boolean unit.
    return NewNumberUnit(HasMethod(call.ArgText(0), self) ? 1 : 0);
}

CUnit* Unit_getIconName(CUnit* self, CMethodCall& call) {
    // A script class can supply its own icon: the property's value is returned as it is, whatever
    // its type. Without that property the name is built from the type keyword, as for built-in
    // units.
    if (self->IsScriptClass() && self->HasProperty("icon")) return self->GetProperty("icon", call.ctx);
    CStringUnit* name = NewStringUnit("image:small_");
    name->text += self->GetTypeKeyword();
    name->text += ".bitmap";
    return name;
}

// Built from the type keyword alone: an "icon" property is not consulted and the name has no
// "image:" prefix.
CUnit* Unit_getLargeIconName(CUnit* self, CMethodCall&) {
    CStringUnit* name = NewStringUnit("large_");
    name->text += self->GetTypeKeyword();
    name->text += ".bitmap";
    return name;
}

CUnit* Unit_getDefaultName(CUnit* self, CMethodCall&) { return Text(self->GetDefaultName()); }
CUnit* Unit_hasOwnProperty(CUnit* self, CMethodCall& call) { return Truth(self->HasProperty(call.ArgText(0))); }
// Hands back the very same unit, not a copy, so changing the result changes the original; copy is
// the method that clones.
CUnit* Unit_valueOf(CUnit* self, CMethodCall&) { return self; }
CUnit* Unit_isColor(CUnit* self, CMethodCall&) { return Truth(self->IsColor()); }
CUnit* Unit_isString(CUnit* self, CMethodCall&) { return Truth(self->IsString()); }
CUnit* Unit_isObject(CUnit* self, CMethodCall&) { return Truth(self->IsObject()); }
CUnit* Unit_isArray(CUnit* self, CMethodCall&) { return Truth(self->IsArray()); }
CUnit* Unit_isImage(CUnit* self, CMethodCall&) { return Truth(self->IsImage()); }
CUnit* Unit_isComment(CUnit* self, CMethodCall&) { return Truth(self->IsComment()); }

// Pairs each script name with its function. The two numbers follow how the function reads its
// arguments: 1, 1 where it reads argument 0 unconditionally, 0, 1 for toString, which looks at
// ArgCount() first, and 0, 0 where it reads none. Keep them in step when a function changes.
const MethodRow kUnitMethods[] = {
    {"copy", &Unit_copy, 0, 0, "", -1},
    {"copyTo", &Unit_copyTo, 1, 1, "object", -1},
    {"copyObjectTo", &Unit_copyObjectTo, 1, 1, "object", -1},
    {"copyArrayTo", &Unit_copyArrayTo, 1, 1, "object", -1},
    {"copyPosition", &Unit_copyPosition, 0, 0, "", -1},
    {"copyMorphPosition", &Unit_copyMorphPosition, 0, 0, "", -1},
    {"getType", &Unit_getType, 0, 0, "", -1},
    {"isType", &Unit_isType, 1, 1, "type", -1},
    {"getName", &Unit_getName, 0, 0, "", -1},
    {"toString", &Unit_toString, 0, 1, "", -1},
    {"isMethod", &Unit_isMethod, 1, 1, "", -1},
    {"getIconName", &Unit_getIconName, 0, 0, "", -1},
    {"getLargeIconName", &Unit_getLargeIconName, 0, 0, "", -1},
    {"getDefaultName", &Unit_getDefaultName, 0, 0, "", -1},
    {"hasOwnProperty", &Unit_hasOwnProperty, 1, 1, "", -1},
    {"valueOf", &Unit_valueOf, 0, 0, "", -1},
    {"isColor", &Unit_isColor, 0, 0, "", -1},
    {"isString", &Unit_isString, 0, 0, "", -1},
    {"isObject", &Unit_isObject, 0, 0, "", -1},
    {"isArray", &Unit_isArray, 0, 0, "", -1},
    {"isImage", &Unit_isImage, 0, 0, "", -1},
    {"isComment", &Unit_isComment, 0, 0, "", -1},
};

// ---------------------------------------------------------------------------------------------
// Class tests of objects

#define OBJECT_TEST(method, test)                          \
    CUnit* Object_##method(CUnit* self, CMethodCall&) {    \
        CObject* object = AsObject(self);                   \
        return Truth(object != nullptr && (test));          \
    }

// Written out because the test needs call.ctx, and OBJECT_TEST leaves the call parameter unnamed.
// True for a bitmap, or for an object that GetProject gives back as its own project.
CUnit* Object_isSurface(CUnit* self, CMethodCall& call) {
    CObject* object = AsObject(self);
    return Truth(object != nullptr && (object->GetTypeId() == kTypeBitmap || object->GetProject(call.ctx) == object));
}

// Each OBJECT_TEST line defines a function Object_ plus the method name, which needs its own row
// in kObjectTestMethods to be reachable from scripts. The null check comes before the test, so a
// unit that is not an object answers false instead of being dereferenced.
OBJECT_TEST(isElement, object->IsGradient() || object->IsBitmap() || object->IsPaint() || object->IsSound() ||
                           object->IsButton() || object->IsProject() || object->IsElementKind())
OBJECT_TEST(canBeSprite, object->CanBeSprite())
OBJECT_TEST(canBeTiled, object->CanBeTiled())
OBJECT_TEST(canBeDragged, object->CanBeDragged())
OBJECT_TEST(canHaveEvents, object->CanHaveEvents())
OBJECT_TEST(canHaveVelocity, object->CanHaveVelocity())
OBJECT_TEST(canKeepPlace, object->CanKeepPlace())
OBJECT_TEST(canStartPlay, object->CanStartPlay())
OBJECT_TEST(canStartShow, object->CanStartShow())
OBJECT_TEST(canBeSelected, object->CanBeSelected())
OBJECT_TEST(canBeShown, object->CanBeShown())
OBJECT_TEST(isSprite, object->IsSprite())
OBJECT_TEST(isSoftClass, object->IsScriptClass())
OBJECT_TEST(isDelay, object->IsDelay())
OBJECT_TEST(isEffect, object->IsEffect())
OBJECT_TEST(isEvent, object->IsEvent())
OBJECT_TEST(isAction, object->IsAction())
OBJECT_TEST(isScript, object->IsScript())
OBJECT_TEST(isSound, object->IsSound())
OBJECT_TEST(isSlideShow, object->IsSlideShow())
OBJECT_TEST(isAnimateFrames, object->IsAnimateFrames())
OBJECT_TEST(isLayer, object->IsLayer())
OBJECT_TEST(isMovie, object->IsMovie())
OBJECT_TEST(isProject, object->IsProject())
OBJECT_TEST(isModel, object->IsModel())
OBJECT_TEST(isPaint, object->IsPaint())
OBJECT_TEST(isButton, object->IsButton())
OBJECT_TEST(isBitmap, object->IsBitmap())
OBJECT_TEST(isHTML, object->IsHTML())

#undef OBJECT_TEST

const MethodRow kObjectTestMethods[] = {
    {"isSurface", &Object_isSurface, 0, 0, "", -1},
    {"isElement", &Object_isElement, 0, 0, "", -1},
    {"canBeSprite", &Object_canBeSprite, 0, 0, "", -1},
    {"canBeTiled", &Object_canBeTiled, 0, 0, "", -1},
    {"canBeDragged", &Object_canBeDragged, 0, 0, "", -1},
    {"canHaveEvents", &Object_canHaveEvents, 0, 0, "", -1},
    {"canHaveVelocity", &Object_canHaveVelocity, 0, 0, "", -1},
    {"canKeepPlace", &Object_canKeepPlace, 0, 0, "", -1},
    {"canStartPlay", &Object_canStartPlay, 0, 0, "", -1},
    {"canStartShow", &Object_canStartShow, 0, 0, "", -1},
    {"canBeSelected", &Object_canBeSelected, 0, 0, "", -1},
    {"canBeShown", &Object_canBeShown, 0, 0, "", -1},
    {"isSprite", &Object_isSprite, 0, 0, "", -1},
    {"isSoftClass", &Object_isSoftClass, 0, 0, "", -1},
    {"isDelay", &Object_isDelay, 0, 0, "", -1},
    {"isEffect", &Object_isEffect, 0, 0, "", -1},
    {"isEvent", &Object_isEvent, 0, 0, "", -1},
    {"isAction", &Object_isAction, 0, 0, "", -1},
    {"isScript", &Object_isScript, 0, 0, "", -1},
    {"isSound", &Object_isSound, 0, 0, "", -1},
    {"isSlideShow", &Object_isSlideShow, 0, 0, "", -1},
    {"isAnimateFrames", &Object_isAnimateFrames, 0, 0, "", -1},
    {"isLayer", &Object_isLayer, 0, 0, "", -1},
    {"isMovie", &Object_isMovie, 0, 0, "", -1},
    {"isProject", &Object_isProject, 0, 0, "", -1},
    {"isModel", &Object_isModel, 0, 0, "", -1},
    {"isPaint", &Object_isPaint, 0, 0, "", -1},
    {"isButton", &Object_isButton, 0, 0, "", -1},
    {"isBitmap", &Object_isBitmap, 0, 0, "", -1},
    {"isHTML", &Object_isHTML, 0, 0, "", -1},
};

// ---------------------------------------------------------------------------------------------
// Number

int32_t NumberValue(CUnit* self, CMethodCall& call) { return TruncateToInt32(self->AsNumber(call.ctx)); }

CUnit* Number_toHex(CUnit* self, CMethodCall& call) {
    // The loop below stops at the next of the widths 2, 4 and 8: "5" becomes "05", "123" becomes
    // "0123" and "12345" becomes "00012345". A text already 2 or 4 long is left as it is.
    CStringUnit* hex = NewStringUnit(IntToHex(NumberValue(self, call)));
    // Padded to 2, 4 or at least 8 digits.
    while (hex->text.length != 2 && hex->text.length != 4 && hex->text.length <= 7) hex->text.Insert(0, 1, "0");
    return hex;
}

CUnit* Number_toChar(CUnit* self, CMethodCall& call) {
    // Only the low byte counts: 321 is 256 + 65 and gives "A", and -1 gives the byte 255. Unlike
    // toUTF8, a value above 127 stays a single raw byte.
    char byte = static_cast<char>(NumberValue(self, call) & 0xFF);
    CStringUnit* text = NewStringUnit();
    // The length is passed explicitly because the single char has no terminator after it.
    text->text.AssignBytes(1, &byte);
    return text;
}

// UTF-8 of a code point: 1 byte below 128, 2 below 2048, 3 below 65536 and 4 up to U+10FFFF; a value
// outside 0..U+10FFFF gives the replacement character U+FFFD.
CUnit* Number_toUTF8(CUnit* self, CMethodCall& call) {
    int32_t value = NumberValue(self, call);
    // The range is tested on the signed value, before the cast could turn a negative number into a
    // huge code point. The replacement then takes the three-byte branch and comes out as EF BF BD.
    uint32_t c = value < 0 || value > 0x10FFFF ? 0xFFFDu : static_cast<uint32_t>(value);
    // Holds the longest sequence without a terminator; n carries the length to AssignBytes, so
    // code point 0 is passed on as one zero byte.
    char bytes[4];
    int n;
    if (c < 0x80) {
        bytes[0] = static_cast<char>(c);
        n = 1;
    } else if (c < 0x800) {
        // The lead byte takes the bits above the low six, the next byte the low six: 233 (0xE9)
        // gives C3 A9.
        bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        // Four, six and six bits: 8364 (0x20AC) gives E2 82 AC.
        bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        n = 3;
    } else {
        // Three, six, six and six bits: 128512 (0x1F600) gives F0 9F 98 80.
        bytes[0] = static_cast<char>(0xF0 | (c >> 18));
        bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
        n = 4;
    }
    CStringUnit* text = NewStringUnit();
    text->text.AssignBytes(n, bytes);
    return text;
}

const MethodRow kNumberMethods[] = {
    {"toHex", &Number_toHex, 0, 0, "", -1},
    {"toChar", &Number_toChar, 0, 0, "", -1},
    {"toUTF8", &Number_toUTF8, 0, 0, "", -1},
};

}  // namespace

// The tables are private to this unit, so these three functions are the way to attach them. A new
// method needs only a function and a row in the matching table.
void RegisterUnitMethods(CUnit* prototype) { RegisterMethodTable(prototype, kUnitMethods); }
void RegisterObjectTestMethods(CUnit* prototype) { RegisterMethodTable(prototype, kObjectTestMethods); }
void RegisterNumberMethods(CUnit* prototype) { RegisterMethodTable(prototype, kNumberMethods); }
