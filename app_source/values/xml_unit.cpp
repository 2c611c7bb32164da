#include "values/xml_unit.h"

#include <string>

#include "values/value_units.h"

const CUnitClass kXMLClass = {
    196, "XML", nullptr, nullptr, nullptr, nullptr, 0, 1,
    kCapDeletedOnRelease | kCapXML | kCapDataValue, kDefaultDisplayColor, nullptr, nullptr,
};

const CUnitClass& CXML::Class() const { return kXMLClass; }

CXML::~CXML() {
    for (int32_t i = children.Count() - 1; i >= 0; --i)
        ReleaseReference(static_cast<CUnit*>(children.GetPointer(i)));
}

CXML* CXML::AddChildElement(const char* text) {
    CXML* child = new CXML();
    child->elementName = text;
    AddReference(child);
    children.PushPointer(child);
    return child;
}

void CXML::AddAttribute(const char* attributeName, const char* value) {
    attributeNames.Add(attributeName);
    attributeValues.Add(value);
}

CUnit* CXML::Clone(uint32_t flags) {
    CXML* copy = new CXML();
    copy->elementName = elementName;
    for (int32_t i = 0; i < attributeNames.Count(); ++i)
        copy->AddAttribute(attributeNames.GetAt(i), attributeValues.GetAt(i));
    for (int32_t i = 0; i < children.Count(); ++i) {
        CUnit* child = static_cast<CUnit*>(children.GetPointer(i))->Clone(flags);
        AddReference(child);
        copy->children.PushPointer(child);
    }
    return copy;
}

namespace {

void AppendEscaped(CString& out, const char* text) {
    for (const char* p = text; *p != 0; ++p) {
        switch (*p) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += *p; break;
        }
    }
}

}  // namespace

void CXML::Write(CString& out) const {
    out += "<";
    out += elementName;
    for (int32_t i = 0; i < attributeNames.Count(); ++i) {
        out += " ";
        out += attributeNames.GetAt(i);
        out += "=\"";
        AppendEscaped(out, attributeValues.GetAt(i));
        out += "\"";
    }
    if (children.Count() == 0) {
        out += "/>";
        return;
    }
    out += ">";
    for (int32_t i = 0; i < children.Count(); ++i)
        static_cast<const CXML*>(children.GetPointer(i))->Write(out);
    out += "</";
    out += elementName;
    out += ">";
}

const char* CXML::AsText(CScriptContext*) {
    static CString text;
    text.Empty();
    Write(text);
    return text.data;
}
