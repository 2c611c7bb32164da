/*
 * Implements three script classes, each described by a static class record whose last entry
 * registers its methods on the prototype. The methods load, send and sendAndLoad share
 * LoadVarsRequest, which encodes the sender's properties, makes the HTTP call and stores the
 * reply's variables on the target. After load and sendAndLoad, Finish tells the receiver the
 * outcome before the script's call returns, so onLoad already sees the new variables. The other
 * two classes consist of declared properties and methods with constant answers.
 */
#include "values/runtime/load_vars.h"

#include <cstring>

#include "core/internet.h"
#include "core/string_list.h"
#include "core/text_string.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/property_flags.h"
#include "object/unit_messages.h"
#include "values/collection_unit.h"
#include "values/runtime/listener_queue.h"
#include "values/runtime/url_loader.h"
#include "values/value_units.h"

namespace {

constexpr int32_t kEveryMode = -1;

// Declared ahead because the class records take these addresses, while the definitions need the
// handlers further down.
void RegisterLoadVarsMethods(CUnit* prototype);
void RegisterLocalConnectionMethods(CUnit* prototype);
void RegisterFileReferenceMethods(CUnit* prototype);

const CUnitClass kLoadVarsClass = {
    kTypeLoadVars, "LoadVars", nullptr, nullptr, nullptr, "Object", 0, 0,
    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, &RegisterLoadVarsMethods,
};
const CUnitClass kLocalConnectionClass = {
    kTypeLocalConnection, "LocalConnection", nullptr, nullptr, nullptr, "Object", 0, 0,
    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, &RegisterLocalConnectionMethods,
};
const CUnitClass kFileReferenceClass = {
    kTypeFileReference, "FileReference", nullptr, nullptr, nullptr, "Object", 0, 0,
    kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, &RegisterFileReferenceMethods,
};

// The cast checks nothing, so the unit passed must be a CObject.
CObject* Self(CUnit* self) { return static_cast<CObject*>(self); }

// After load and sendAndLoad: the receiver's own onLoad function runs at once with the success, then
// "loaded" holds it.
void Finish(CObject* receiver, bool success, CScriptContext* ctx) {
    const int32_t index = receiver->FindProperty("onLoad");
    CUnit* handler = index >= 0 ? receiver->PropertyValue(index) : nullptr;
    // A missing property and a value that is no function both skip the call: the constructor
    // declares "onLoad" as the null unit, and sendAndLoad may name an object without one.
    if (handler != nullptr && handler->IsFunction()) {
        CCollectionUnit* arguments = NewCollectionUnit();
        AddReference(arguments);
        arguments->Push(NewBooleanUnit(success));
        CUnit* result = CallScriptFunctionNow(handler, arguments, ctx);
        // A result with count 0 has no owner and is recycled here; one that is referenced
        // elsewhere is left alone.
        if (result != nullptr && result->refCount == 0) RecycleUnit(result);
        ReleaseReference(arguments);
    }
    // Comes after the handler, which therefore finds the earlier value in "loaded", or one the
    // reply set, and has to rely on its argument for the outcome.
    receiver->DeclareBoolean("loaded", success, kPropTyped);
}

// With no sender the request is a plain GET, so the empty method has no effect.
CUnit* LoadVars_load(CUnit* self, CMethodCall& call) {
    const bool success = LoadVarsRequest(nullptr, Self(self), call.ArgText(0), "", call.ctx);
    Finish(Self(self), success, call.ctx);
    return NewBooleanUnit(success);
}

// The reply is discarded since no target is given, and onLoad is not called; only "loaded" on the
// sender shows the outcome. The window argument, at index 1, is not read.
CUnit* LoadVars_send(CUnit* self, CMethodCall& call) {
    CString url(call.ArgText(0));
    CString method(call.ArgTextOr(2, "POST"));
    const bool success = LoadVarsRequest(Self(self), nullptr, url.data, method.data, call.ctx);
    Self(self)->DeclareBoolean("loaded", success, kPropTyped);
    return NewBooleanUnit(success);
}

CUnit* LoadVars_sendAndLoad(CUnit* self, CMethodCall& call) {
    CString url(call.ArgText(0));
    CString method(call.ArgTextOr(2, "POST"));
    CUnit* target = call.ArgObject(1);
    // Without a target object nothing is sent and no handler runs.
    if (target == nullptr) return NewBooleanUnit(false);
    const bool success = LoadVarsRequest(Self(self), Self(target), url.data, method.data, call.ctx);
    // The outcome goes to the target; the sender's own "loaded" and onLoad stay out of it unless
    // both are the same object.
    Finish(Self(target), success, call.ctx);
    return NewBooleanUnit(success);
}

// Serves both getBytesLoaded and getBytesTotal, so a script that compares the two finds them equal
// at any time, even before a load.
CUnit* LoadVars_bytes(CUnit*, CMethodCall&) { return NewNumberUnit(100); }

CUnit* AnswerTrue(CUnit*, CMethodCall&) { return NewBooleanUnit(true); }
CUnit* AnswerFalse(CUnit*, CMethodCall&) { return NewBooleanUnit(false); }
CUnit* AnswerNull(CUnit*, CMethodCall&) { return GetNullUnit(); }

void RegisterLoadVarsMethods(CUnit* prototype) {
    static const MethodRow rows[] = {
        {"load", &LoadVars_load, 1, 1, "url", kEveryMode},
        {"send", &LoadVars_send, 1, 3, "url [, window [, method]]", kEveryMode},
        {"sendAndLoad", &LoadVars_sendAndLoad, 2, 3, "url, targetObject [, method]", kEveryMode},
        {"getBytesLoaded", &LoadVars_bytes, 0, 0, "", kEveryMode},
        {"getBytesTotal", &LoadVars_bytes, 0, 0, "", kEveryMode},
    };
    RegisterMethodTable(prototype, rows);
}

void RegisterLocalConnectionMethods(CUnit* prototype) {
    static const MethodRow rows[] = {
        {"allowDomain", &AnswerTrue, 0, -1, "", kEveryMode},
        {"allowInsecureDomain", &AnswerTrue, 0, -1, "", kEveryMode},
        {"close", &AnswerTrue, 0, -1, "", kEveryMode},
        {"connect", &AnswerTrue, 0, -1, "", kEveryMode},
        {"send", &AnswerTrue, 0, -1, "", kEveryMode},
    };
    RegisterMethodTable(prototype, rows);
}

void RegisterFileReferenceMethods(CUnit* prototype) {
    static const MethodRow rows[] = {
        {"browse", &AnswerFalse, 0, 1, "", kEveryMode},
        {"cancel", &AnswerNull, 0, 0, "", kEveryMode},
        {"download", &AnswerNull, 1, 2, "", kEveryMode},
        {"upload", &AnswerNull, 1, 3, "", kEveryMode},
    };
    RegisterMethodTable(prototype, rows);
}

}  // namespace

CLoadVars::CLoadVars(uint32_t flags) : CObject(flags) {
    CheckMadeOnMainThread("LoadVars");
    AddType(kTypeLoadVars);
    AddClassName("LoadVars");
    DeclareBoolean("loaded", false, kPropTyped);
    DeclareVariable("onLoad", GetNullUnit());
}

const CUnitClass& CLoadVars::Class() const { return kLoadVarsClass; }

// The constructor has already added the type, the class name and the default properties when the
// source's properties are copied.
CUnit* CLoadVars::Clone(uint32_t flags) {
    CLoadVars* copy = new CLoadVars(flags);
    CopyPropertiesTo(copy, flags);
    return copy;
}

CLocalConnection::CLocalConnection(uint32_t flags) : CObject(flags) {
    CheckMadeOnMainThread("LocalConnection");
    AddType(kTypeLocalConnection);
    AddClassName("LocalConnection");
    DeclareVariable("client", GetNullUnit());
    DeclareText("domain", "", kPropTyped);
}

const CUnitClass& CLocalConnection::Class() const { return kLocalConnectionClass; }

CUnit* CLocalConnection::Clone(uint32_t flags) {
    CLocalConnection* copy = new CLocalConnection(flags);
    CopyPropertiesTo(copy, flags);
    return copy;
}

CFileReference::CFileReference(uint32_t flags) : CObject(flags) {
    CheckMadeOnMainThread("FileReference");
    AddType(kTypeFileReference);
    AddClassName("FileReference");
    DeclareText("name", "", kPropTyped);
    DeclareText("type", "", kPropTyped);
    DeclareText("creator", "", kPropTyped);
    DeclareInteger("size", 0, kPropTyped);
    DeclareVariable("creationDate", GetNullUnit());
    DeclareVariable("modificationDate", GetNullUnit());
}

const CUnitClass& CFileReference::Class() const { return kFileReferenceClass; }

CUnit* CFileReference::Clone(uint32_t flags) {
    CFileReference* copy = new CFileReference(flags);
    CopyPropertiesTo(copy, flags);
    return copy;
}

// With a = "1", a function onLoad and b = "x", the text is a=1&b=x and the result 2. The "loaded"
// flag of a LoadVars is a boolean and so is sent along.
int32_t EncodeSimpleProperties(CObject* object, CString& out, CScriptContext* ctx, bool escaped) {
    int32_t pairs = 0;
    for (int32_t i = 0; i < object->PropertyCount(); ++i) {
        CUnit* value = object->PropertyValue(i);
        if (value == nullptr || value->IsFunction() || value->IsObject()) continue;
        if (!(value->IsNumber() || value->IsInteger() || value->IsUnsigned() || value->IsString() ||
              value->IsBoolean()))
            continue;
        // The separator depends on the pairs written by this call, not on out, so the first name
        // directly follows any text already there.
        if (pairs++ > 0) out += "&";
        if (escaped) {
            AppendFormEscaped(out, object->PropertyName(i));
            out += "=";
            AppendFormEscaped(out, value->AsText(ctx));
        } else {
            out += object->PropertyName(i);
            out += "=";
            out += value->AsText(ctx);
        }
    }
    return pairs;
}

void SetDecodedVariables(CObject* target, const char* text, CScriptContext* ctx) {
    CStringList names;
    CStringList values;
    DecodeUrlVariables(names, values, text);
    // The shorter list sets the end, so a name without a value at its index is not set.
    for (int32_t i = 0; i < names.Count() && i < values.Count(); ++i) {
        // Held across the call: a name such as "name" sets a pseudo-property, which keeps no unit.
        CUnit* value = NewStringUnit(values.GetAt(i));
        AddReference(value);
        target->SetPropertyUnit(names.GetAt(i), value, kPropInterned, ctx);
        ReleaseReference(value);
    }
}

bool LoadVarsRequest(CObject* sender, CObject* target, const char* url, const char* method, CScriptContext* ctx) {
    CString address(url != nullptr ? url : "");
    CString body;
    // The comparison is exact: "get" in lower case matches neither method, so the variables stay
    // behind and the bare address is fetched with HttpGet.
    const bool get = method != nullptr && strcmp(method, "GET") == 0;
    const bool post = method != nullptr && strcmp(method, "POST") == 0;
    if (sender != nullptr && (get || post)) {
        CString pairs;
        // For "page" and one pair a=1, GET asks for page?a=1. Without pairs the address gets no
        // "?", and a POST still goes out with an empty body.
        if (EncodeSimpleProperties(sender, pairs, ctx, true) > 0) {
            if (get) {
                address += "?";
                address += pairs.data;
            } else {
                body = pairs;
            }
        }
    }
    CString reply;
    bool success;
    if (sender != nullptr && post) {
        // The same string carries the body into HttpPost and is read as the answer afterwards.
        reply = body;
        success = HttpPost(reply, address.data);
    } else {
        success = HttpGet(reply, address.data, nullptr);
    }
    // After a failed request the target's variables stay as they were. An empty reply may have
    // null data, hence the empty text in its place.
    if (success && target != nullptr) SetDecodedVariables(target, reply.data != nullptr ? reply.data : "", ctx);
    return success;
}
