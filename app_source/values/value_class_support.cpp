#include "values/value_class_support.h"

#include "core/number_text.h"

void AppendComponentFields(CString& page, const char* propertyName, const char* size,
                           const char* const* components) {
    page += "<font size=-2>";
    for (int32_t i = 0; components[i] != nullptr; ++i) {
        page += "<input type=text size=";
        page += size;
        page += " name=\"";
        page += propertyName;
        page += '.';
        page += components[i];
        page += "\">";
    }
    page += "</font>";
}

void AppendNamedReal(CString& text, const char* name, double value, bool first) {
    if (!first) text += ", ";
    text += name;
    text += '=';
    text += RealToShortText(value);
}

void AppendNamedInt(CString& text, const char* name, int32_t value, bool first) {
    if (!first) text += ", ";
    text += name;
    text += '=';
    text += IntToText(value);
}
