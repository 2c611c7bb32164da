// The TextFormat object: its property set and registration.

#include "page/fields/text_format.h"

#include "object/property_flags.h"
#include "object/type_registry.h"
#include "values/value_units.h"

namespace {

// The last slot, where kHTMLClass names RegisterPageMethods, is null here, so the format adds no
// method table of its own.
const CUnitClass kTextFormatClass = {kTypeTextFormat, "TextFormat", nullptr, nullptr, nullptr, "Object", 0, 0,
                                     kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr,
                                     nullptr};

// The property exists from construction and holds the null unit, declared with no kPropTyped flag,
// unlike its neighbours that start with a real value.
void DeclareUnset(CObject* format, const char* name) { format->SetPropertyUnit(name, GetNullUnit(), 0, nullptr); }

}  // namespace

CTextFormat::CTextFormat(uint32_t flags) : CObject(flags) {
    AddType(kTypeTextFormat);
    AddClassName("TextFormat");
    // With flags of zero the object has its type and class name but no properties at all.
    if (flags == 0)
        return;
    DeclareText("align", "left", kPropTyped);
    DeclareInteger("blockIndent", 0, kPropTyped);
    DeclareUnset(this, "bold");
    DeclareBoolean("bullet", false, kPropTyped);
    DeclareUnset(this, "color");
    DeclareText("font", "Times New Roman", kPropTyped);
    DeclareInteger("indent", 0, kPropTyped);
    DeclareUnset(this, "italic");
    DeclareBoolean("kerning", false, kPropTyped);
    DeclareInteger("leading", 0, kPropTyped);
    DeclareUnset(this, "leftMargin");
    DeclareInteger("letterSpacing", 0, kPropTyped);
    DeclareInteger("rightMargin", 0, kPropTyped);
    DeclareUnset(this, "size");
    // The reference taken here holds the new array until the property has been set, and is then
    // given back. When no Array can be made, tabStops is not declared.
    CUnit* stops = CreateObjectByName("Array", nullptr);
    if (stops != nullptr) {
        AddReference(stops);
        SetPropertyUnit("tabStops", stops, kPropTyped, nullptr);
        ReleaseReference(stops);
    }
    DeclareText("target", "", kPropTyped);
    DeclareBoolean("underline", false, kPropTyped);
    DeclareText("url", "", kPropTyped);
}

const CUnitClass& CTextFormat::Class() const { return kTextFormatClass; }

CUnit* CTextFormat::Clone(uint32_t flags) {
    // Built with 1 whatever the caller passed, so the defaults exist before the copy overwrites
    // them; flags only steer the copying.
    CTextFormat* copy = new CTextFormat(1);
    CopyPropertiesTo(copy, flags);
    return copy;
}

void CTextFormat::ConstructWithArgs(CMethodCall&, CScriptContext*) {}

CTextFormat* AsTextFormat(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || !static_cast<CObject*>(unit)->IsA(kTypeTextFormat))
        return nullptr;
    return dynamic_cast<CTextFormat*>(static_cast<CObject*>(unit));
}
