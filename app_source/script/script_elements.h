// Script and actions elements: non-drawing members of a movie's element tree that carry a script and
// a run mode saying when it runs ("start", "first", "second" or "every"), optionally after a delay
// and with a period. ScriptElement (type 323) holds script text; ActionsElement (type 325) holds a
// list of actions whose generated code forms the script, followed by any text. Exported as
// ActionScript they become a handler function registered for the event their run mode names.
#pragma once

#include <cstdint>

#include "object/array.h"
#include "object/type_ids.h"

class CActionScript;
class CCodeString;
class CMethodCall;
class CObjectFile;
class CScriptContext;
class CStringList;

constexpr int32_t kTypeActionsElement = 325;

// What the handler generation asks of the export: the translation of script text into registered
// parts, the registry of event scripts and the names already used.
class CEventScriptRegistry {
public:
    virtual ~CEventScriptRegistry() = default;
    // Translates the script for the export and registers its parts; the translation goes to out.
    virtual void ExportScriptParts(CObject* element, int32_t exportMode, CCodeString& out, const char* scriptText,
                                   int32_t flags) = 0;
    virtual void AddEventScript(CObject* element, int32_t eventFlags, int32_t exportMode, const char* text,
                                int32_t argument1, int32_t argument2) = 0;
    // The names the export has handed out so far.
    virtual CStringList& UsedNames() = 0;
    // The link to the element that starts a translated start script (bytes 4 and 5 around its path).
    virtual void AppendElementLink(CObject* element, CCodeString& out) = 0;
};

class CScriptElement : public CArray {
public:
    explicit CScriptElement(uint32_t flag = 1);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;

    // In run mode a method call goes to the element's sprite.
    CUnit* CallMethod(const char* name, CMethodCall& call) override;

    CActionScript* GetScript() const;
    CObject* GetPeriod() const;

    // After loading: converts the data of older files, then carries the class's data version.
    void UpgradeLoaded(CObjectFile& file) override;
    // Converts the data of older files: the file's version date and the data version the object
    // was loaded with.
    virtual void UpgradeFromFile(uint32_t fileVersion, uint32_t loadedDataVersion);
    // Registers the element's handler with the export.
    void AssembleScript(CEventScriptRegistry& registry, int32_t exportMode, CScriptContext* ctx);

    // The data version of the element's class (kept in the object's data-version word).
    static constexpr int32_t kDataVersion = 1;
};

class CActionsElement : public CScriptElement {
public:
    explicit CActionsElement(uint32_t flag = 1);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void UpgradeFromFile(uint32_t fileVersion, uint32_t loadedDataVersion) override;
};

// The handler name of an element: its name followed by "ElementHandler", made a class name and
// unique against the used names (which it joins).
const char* MakeHandlerName(const char* elementName, CStringList& usedNames);
