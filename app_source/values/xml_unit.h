// CXML (script class "XML", type id 196): an XML element value: element name, attributes and child
// elements, written out as XML text. So far it holds what describeType builds; the rest of the XML
// value (reading, queries, text nodes, XMLList) comes with the runtime library.
#pragma once

#include <cstdint>

#include "core/string_list.h"
#include "core/text_string.h"
#include "core/vector.h"
#include "object/unit.h"

class CXML : public CUnit {
public:
    CXML() = default;
    ~CXML() override;

    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    const char* AsText(CScriptContext* ctx) override;

    void SetElementName(const char* text) { elementName = text; }
    // Creates an element of that name, appends it as a child and returns it.
    CXML* AddChildElement(const char* text);
    void AddAttribute(const char* attributeName, const char* value);

    CString elementName;
    CStringList attributeNames;
    CStringList attributeValues;
    CVector children;  // CXML pointers, each held with a reference

private:
    void Write(CString& out) const;
};
