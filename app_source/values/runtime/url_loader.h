// URLRequest (type id 202), URLVariables (204) and URLLoader (200). A loader runs each transfer on a
// worker thread of its own that only moves bytes: it posts what happened (open, progress, complete or
// a failure) to a locked mailbox, and the main thread drains the mailbox in the idle step, sets the
// loader's properties and dispatches the events, so listener functions run on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "object/object.h"

class CString;

constexpr int32_t kTypeURLLoader = 200;
constexpr int32_t kTypeURLRequest = 202;
constexpr int32_t kTypeURLVariables = 204;

class CURLRequest : public CObject {
public:
    explicit CURLRequest(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
};

class CURLVariables : public CObject {
public:
    explicit CURLVariables(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    // The pairs name=value joined with "&", unescaped (one buffer shared by every instance).
    const char* AsText(CScriptContext* ctx) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
    void Decode(const char* text, CScriptContext* ctx);
};

struct LoaderMailbox;

class CURLLoader : public CObject {
public:
    int32_t state = 0;  // 0 idle, 1 loading, -1 asked to stop

    explicit CURLLoader(uint32_t flags);
    ~CURLLoader() override;
    void PreDestroy() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
    void IdleTick() override;

    // Starts loading the "request" property; false after "URLLoader cannot load with loading already in
    // progress".
    bool StartLoad(CScriptContext* ctx);
    void StopLoading();

private:
    void StopWorker();
    std::shared_ptr<LoaderMailbox> mailbox_;
    std::thread worker_;
};

// Form-urlencoding of a name or value (letters, digits and "-_.~" kept, a space as "+").
void AppendFormEscaped(CString& out, const char* text);
