// libFuzzer target: any bytes as a name=value&name=value reply: the decoder of the HTTP helpers, the
// URLVariables decoder with its text form, and the form escaping of what was decoded.
#include <string>

#include "core/internet.h"
#include "core/string_list.h"
#include "core/text_string.h"
#include "fuzz_common.h"
#include "object/deferred_release.h"
#include "object/type_registry.h"
#include "shell/startup.h"
#include "values/runtime/url_loader.h"
#include "values/value_units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Start(fuzz::kAllLayers);
    // Texts end at their first zero byte.
    std::string text(reinterpret_cast<const char*>(data), size);

    CStringList names, values;
    DecodeUrlVariables(names, values, text.c_str());
    CString escaped;
    for (int32_t i = 0; i < values.Count(); ++i) AppendFormEscaped(escaped, values.GetAt(i));

    CURLVariables* variables = new CURLVariables(0);
    AddReference(variables);
    variables->Decode(text.c_str(), nullptr);
    variables->AsText(nullptr);
    // Every decoded name is found, at a record of that name (however many names the reply holds);
    // pseudo-property names are kept by the object itself.
    for (int32_t i = 0; i < names.Count(); ++i) {
        if (CObject::IsPseudoPropertyName(names.GetAt(i))) continue;
        const int32_t found = variables->FindProperty(names.GetAt(i));
        if (found < 0 || std::string(variables->PropertyName(found)) != names.GetAt(i)) __builtin_trap();
    }
    ReleaseReference(variables);
    ReleaseDeferred();
    return 0;
}
