/*
 * Builds two kinds of text for value classes in a CString the caller supplies: HTML input fields,
 * appended to a page, and a "(name=value, ...)" form, which replaces the old content. The real and
 * integer versions share one template and differ only in the number formatter.
 */
#include "values/value_class_support.h"

#include "core/number_text.h"

// The component list must end with a null pointer; "pos" with "x" names its field "pos.x".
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

namespace {

// "(name=value, ...)" with each value written by toText.
template <class T, class ToText>
const char* NamedValuesText(CString& text, const char* const* names, const T* values, int32_t count, ToText toText) {
    text.SetLength(0);
    text += '(';
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += names[i];
        text += '=';
        text += toText(values[i]);
    }
    text += ')';
    // Points into the caller's text, so it holds only until that text changes.
    return text.data;
}

}  // namespace

const char* NamedRealsText(CString& text, const char* const* names, const double* values, int32_t count) {
    return NamedValuesText(text, names, values, count, [](double v) { return RealToShortText(v); });
}

const char* NamedIntsText(CString& text, const char* const* names, const int32_t* values, int32_t count) {
    return NamedValuesText(text, names, values, count, [](int32_t v) { return IntToText(v); });
}
