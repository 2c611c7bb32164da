// LoadVars (type id 361) exchanges name=value variables with a web server and waits for the reply;
// LocalConnection (363) and FileReference (366) let scripts written for the Flash Player run: their
// methods accept their arguments and answer fixed results.
#pragma once

#include <cstdint>

#include "object/object.h"

class CString;

constexpr int32_t kTypeLoadVars = 361;
constexpr int32_t kTypeLocalConnection = 363;
constexpr int32_t kTypeFileReference = 366;

class CLoadVars : public CObject {
public:
    explicit CLoadVars(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
};

class CLocalConnection : public CObject {
public:
    explicit CLocalConnection(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
};

class CFileReference : public CObject {
public:
    explicit CFileReference(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
};

// Every property of the object holding a number, integer, unsigned, text or boolean as name=value,
// joined with "&" and appended to out, form-urlencoded when asked; the number of pairs.
int32_t EncodeSimpleProperties(CObject* object, CString& out, CScriptContext* ctx, bool escaped);
// Sets each name=value pair of the text on the target as a String property with an interned name.
void SetDecodedVariables(CObject* target, const char* text, CScriptContext* ctx);
// The LoadVars transfer: the sender's variables go with "GET" after "?" in the URL or with "POST" as
// the body; with a target the reply's variables are set on it. The success.
bool LoadVarsRequest(CObject* sender, CObject* target, const char* url, const char* method, CScriptContext* ctx);
