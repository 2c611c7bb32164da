// The script language's built-in functions (trace, getTimer, int, RGB and the rest) as they run inside
// the editor and the player. The binder turns a call of a built-in name into a built-in reference that
// carries the function's number; resolving it evaluates the arguments into a call record and runs
// RunBuiltinFunction.
#pragma once

#include <cstdint>

class CUnit;
class CObject;
class CString;
class CMethodCall;
class CScriptContext;

// Built-in numbers.
enum : int32_t {
    kBuiltinTrace = 0,
    kBuiltinGetTimer = 1,
    kBuiltinInt = 2,
    kBuiltinString = 3,
    kBuiltinNumber = 4,
    kBuiltinIsNaN = 6,
    kBuiltinRandom = 7,
    kBuiltinPlaySound = 8,
    kBuiltinStopAllSound = 9,
    kBuiltinTellTarget = 10,
    kBuiltinFscommand = 11,
    kBuiltinGetURL = 12,
    kBuiltinSendToURL = 13,
    kBuiltinNavigateToURL = 14,
    kBuiltinDescribeType = 15,
    kBuiltinGetDefinitionByName = 16,
    kBuiltinGetQualifiedClassName = 17,
    kBuiltinRGB = 18,
    kBuiltinSin = 19,
    kBuiltinCos = 20,
    kBuiltinTan = 21,
    kBuiltinAtan2 = 22,
    kBuiltinLoadFile = 23,
    kBuiltinLoadString = 24,
    kBuiltinPollObject = 25,
    kBuiltinPollRemove = 26,
    kBuiltinRestart = 27,
    kBuiltinExit = 28,
};

// The result unit (null when the function gives nothing); the caller defers its release.
CUnit* RunBuiltinFunction(CMethodCall& call, CUnit* thisObject, int32_t number, int32_t count, CScriptContext* ctx);

// What the built-ins need of the timeline, sound, player, URL and file services. Each service installs
// its own function; the defaults stand in until then.
struct BuiltinServices {
    // Seconds since the running project started (default: since the first call).
    double (*projectRunTime)(CObject* project);
    // Stops every sound and closes the sound device (default: nothing).
    void (*closeSoundDevice)();
    // Restarts the project (default: nothing).
    void (*restartProject)(CObject* project);
    // Closes the stand-alone player window when one exists, else the project's window; true when a
    // window was asked to close (default: none, false).
    bool (*closePlayerOrProjectWindow)(CObject* project);
    // Sends the movie's variables to the url with the method (default: nothing).
    void (*sendVariables)(CObject* movie, const char* url, const char* method, CScriptContext* ctx);
    // Opens an address with the desktop's handler (default: xdg-open with the address as its one
    // argument).
    bool (*openAddress)(const char* url);
    // Loads an object from a file by its extension; null after a reported failure (default: null).
    CUnit* (*loadObjectFile)(const char* path, CScriptContext* ctx);
    // Reads a whole file as text; false after the file layer reported the failure.
    bool (*readTextFile)(const char* path, CString& text);
    // Adds the object to the project's polled objects, or removes every occurrence (default: nothing).
    void (*pollObject)(CObject* project, CObject* object, bool add);
};

BuiltinServices& GetBuiltinServices();

// Reads a whole file as text, reporting "Cannot open file: " and the like; the default reader.
bool ReadWholeTextFile(const char* path, CString& text);
// Whether getURL may hand the address to the desktop: http, https, mailto and ftp addresses only.
bool IsOpenableAddress(const char* url);
