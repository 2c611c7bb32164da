/*
 * Runs the script language's built-in functions by number. RunBuiltinFunction handles getURL and
 * RGB first, then picks by the call's argument count, and a number with no case for its count
 * gives null without a message. Work that belongs to the timeline, sound, player or file layers
 * goes through the function table g_services, which starts with defaults and can be changed
 * through GetBuiltinServices.
 */
#include "script/builtins.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/random.h"
#include "core/file.h"
#include "core/text_string.h"
#include "object/describe_type.h"
#include "object/method_call.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "values/value_units.h"

namespace {

// Script angles are in degrees: sin, cos and tan multiply their argument by kRadiansPerDegree, and
// atan2 multiplies its result by kDegreesPerRadian.
constexpr double kDegreesPerRadian = 57.295779513;
constexpr double kRadiansPerDegree = 1.0 / kDegreesPerRadian;

// The start time is a local static, set on the first call, so that call gives about 0 and later
// ones the seconds since then, the same for whichever project is passed.
double DefaultRunTime(CObject*) {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
void NoSoundDevice() {}
void NoRestart(CObject*) {}
bool NoWindowToClose(CObject*) { return false; }
void NoVariableSending(CObject*, const char*, const char*, CScriptContext*) {}
CUnit* NoObjectFiles(const char*, CScriptContext*) { return nullptr; }
void NoPolling(CObject*, CObject*, bool) {}

// The entries are matched to the BuiltinServices fields by position, so a new field needs its
// default at the same place here. The calls below do not test for null, so each entry must stay
// callable.
BuiltinServices g_services = {
    DefaultRunTime,  NoSoundDevice, NoRestart,         NoWindowToClose,
    NoVariableSending, OpenWithDesktop, NoObjectFiles, ReadWholeTextFile,
    NoPolling,
};

CObject* AsObject(CUnit* unit) { return unit && unit->IsObject() ? static_cast<CObject*>(unit) : nullptr; }

// Null when the this-object is missing or not an object. Restart tests for that, but getTimer and
// exit pass the null on, so the functions installed for them must accept a null project.
CObject* OutermostProject(CUnit* thisObject, CScriptContext* ctx) {
    CObject* object = AsObject(thisObject);
    return object ? object->GetProject(ctx) : nullptr;
}

// Reads arguments 0 (address) and 2 (method). A non-empty method together with a movie sends the
// variables and stops there; otherwise the address goes to the desktop. The script gets null in
// each case.
CUnit* GetURL(CMethodCall& call, CUnit* thisObject, CScriptContext* ctx) {
    CString url(call.ArgTextOr(0, ""));
    CString method(call.ArgTextOr(2, ""));
    CObject* object = AsObject(thisObject);
    CObject* movie = object ? object->GetMovie() : nullptr;
    if (movie && method.length > 0) {
        g_services.sendVariables(movie, url.data, method.data, ctx);
        return nullptr;
    }
    if (!IsOpenableAddress(url.data)) {
        // Only web and mail addresses go to the desktop; anything else could name a program or file.
        snprintf(MessageBuffer(), kMessageBufferSize, "getURL cannot open '%s': not an http, https, mailto or ftp address",
                 url.data);
        ReportScriptError(MessageBuffer(), ctx);
        return nullptr;
    }
    if (!g_services.openAddress(url.data)) ReportErrorWithText("Cannot open ", url.data);
    return nullptr;
}

}  // namespace

BuiltinServices& GetBuiltinServices() { return g_services; }

bool IsOpenableAddress(const char* url) {
    if (!url) return false;
    static const char* const kSchemes[] = {"http://", "https://", "mailto:", "ftp://"};
    for (const char* scheme : kSchemes) {
        size_t n = strlen(scheme);
        if (CompareNoCaseN(url, scheme, n) == 0 && url[n] != 0) {
            // Control characters never belong in an address handed to another program.
            for (const char* p = url; *p; ++p) {
                // Without the unsigned cast, bytes of 0x80 and above would be negative where char
                // is signed, and would be refused as control characters.
                if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
            }
            return true;
        }
    }
    return false;
}

bool ReadWholeTextFile(const char* path, CString& text) {
    // Builds the message from action and path, adds the system's text only where a system call
    // failed, and returns false so that a caller can report and leave in one statement.
    auto fail = [&](const char* action, bool withSystemText) {
        CString message(action);
        message += path;
        if (withSystemText) {
            message += " ... ";
            message += SysErrorText();
        }
        ReportError(message.data);
        return false;
    };
    // Regular files only: a device or FIFO would never end.
    int fd = SysOpenRead(path);
    if (fd < 0) return fail("Cannot open file: ", true);
    int64_t size = SysFileSize(fd);
    if (size < 0) {
        SysClose(fd);
        return fail("Cannot read file: ", true);
    }
    // Tested before the size is narrowed to int for GetBuffer.
    if (size > kMaxTextFileSize) {
        SysClose(fd);
        return fail("File too large: ", false);
    }
    text.Empty();
    // With a null buffer the loop is skipped, so the file is still closed before the function
    // returns false.
    char* buffer = text.GetBuffer(static_cast<int>(size));
    int64_t done = 0;
    while (buffer != nullptr && done < size) {
        // A read may give fewer bytes than asked for. For a size of 10, a first read of 6 leaves
        // done at 6, and the next asks for 4 bytes at offset 6.
        int64_t n = SysReadAt(fd, buffer + done, size - done, done);
        if (n < 0) {
            SysClose(fd);
            text.Empty();
            return fail("Cannot read file: ", true);
        }
        if (n == 0) break;  // the file became shorter meanwhile
        done += n;
    }
    SysClose(fd);
    if (buffer == nullptr) return false;
    // Cuts the text to the bytes really read, which are fewer than size when the file shrank
    // during the read.
    text.Truncate(static_cast<int>(done));
    return true;
}

CUnit* RunBuiltinFunction(CMethodCall& call, CUnit* thisObject, int32_t number, int32_t count, CScriptContext* ctx) {
    if (number == kBuiltinGetURL) return GetURL(call, thisObject, ctx);
    if (number == kBuiltinRGB) {
        if (call.ArgCount() < 3) return nullptr;
        // Summed in double, so large channels cannot overflow an integer. RGB(255, 128, 0) gives
        // 16711680 + 32768 + 0 = 16744448. Channels are not clamped: a green of 256 adds 65536,
        // the same as one step of red.
        double value = static_cast<double>(call.ArgInteger(0)) * 65536 + static_cast<double>(call.ArgInteger(1)) * 256 +
                       call.ArgInteger(2);
        return NewNumberUnit(value);
    }
    if (count == 0) {
        switch (number) {
            case kBuiltinGetTimer:
                // Seconds become whole milliseconds, rounded down: 1.2345 gives 1234.
                return NewNumberUnit(std::floor(g_services.projectRunTime(OutermostProject(thisObject, ctx)) * 1000));
            case kBuiltinStopAllSound:
                g_services.closeSoundDevice();
                return nullptr;
            case kBuiltinRestart: {
                CObject* project = OutermostProject(thisObject, ctx);
                if (project) g_services.restartProject(project);
                return nullptr;
            }
            case kBuiltinExit:
                g_services.closePlayerOrProjectWindow(OutermostProject(thisObject, ctx));
                return nullptr;
            default:
                return nullptr;
        }
    }
    // Both numbers are tested because count comes from the caller, while Arg(0) needs an argument
    // really present in the call record.
    if (count == 1 && call.ArgCount() >= 1) {
        CUnit* argument = call.Arg(0);
        switch (number) {
            case kBuiltinTrace:
                OutputMessage(argument->AsText(ctx));
                // The argument unit itself is the result, not a copy made here.
                return argument;
            case kBuiltinInt:
                // Only strings are tested: text that does not read as a number gives NaN instead
                // of whatever AsInteger would make of it. Number() below does the same.
                if (argument->IsString() && !argument->IsNumberCompatible(false)) return GetNaNUnit();
                return NewIntegerUnit(argument->AsInteger(ctx));
            case kBuiltinString:
                return NewStringUnit(argument->AsText(ctx));
            case kBuiltinNumber:
                if (argument->IsString() && !argument->IsNumberCompatible(false)) return GetNaNUnit();
                return NewNumberUnit(argument->AsNumber(ctx));
            case kBuiltinIsNaN:
                return NewBooleanUnit(!argument->IsNumberCompatible(false));
            case kBuiltinRandom:
                return NewNumberUnit(std::floor(RandomReal(0, argument->AsNumber(ctx))));
            case kBuiltinDescribeType:
                return DescribeType(argument);
            case kBuiltinGetDefinitionByName:
                return FindPrototypeByName(argument->AsText(ctx));
            case kBuiltinGetQualifiedClassName:
                return NewStringUnit(argument->GetClassName());
            case kBuiltinSin:
                // For example sin(30) takes the sine of about 0.5236 radians and gives about 0.5.
                return NewNumberUnit(std::sin(argument->AsNumber(ctx) * kRadiansPerDegree));
            case kBuiltinCos:
                return NewNumberUnit(std::cos(argument->AsNumber(ctx) * kRadiansPerDegree));
            case kBuiltinTan:
                return NewNumberUnit(std::tan(argument->AsNumber(ctx) * kRadiansPerDegree));
            case kBuiltinLoadFile: {
                // Paths keep their "/" separators here: they are the file layer's own.
                return g_services.loadObjectFile(argument->AsText(ctx), ctx);
            }
            case kBuiltinLoadString: {
                CString path(argument->AsText(ctx));
                CStringUnit* text = NewStringUnit();
                CString content;
                if (!g_services.readTextFile(path.data, content)) {
                    // The result unit is made before the file is read, so a failed read has to
                    // hand it back here.
                    RecycleUnit(text);
                    return nullptr;
                }
                text->AssignText(content.data, ctx);
                return text;
            }
            case kBuiltinPollObject:
            case kBuiltinPollRemove: {
                // The project comes from the running context here, not from the this-object as for
                // getTimer. Without a context, or with an argument that is not an object, nothing
                // happens.
                CObject* project = ctx ? reinterpret_cast<CObject*>(ctx->project) : nullptr;
                CObject* object = AsObject(argument);
                if (project && object) g_services.pollObject(project, object, number == kBuiltinPollObject);
                return nullptr;
            }
            default:
                return nullptr;
        }
    }
    if (count == 2 && number == kBuiltinAtan2 && call.ArgCount() >= 2) {
        // The vertical part comes first, as in the C function: atan2(1, 0) gives about 90.
        return NewNumberUnit(std::atan2(call.ArgNumber(0), call.ArgNumber(1)) * kDegreesPerRadian);
    }
    return nullptr;
}
