// The ActionScript writer: a compiled statement list written back out as ActionScript 2 or 3 source.
// Declarations can be sorted into the parts an export needs apart (classes, top-level functions,
// variables, globals, the pieces of one class), scope words are written as the target wants them,
// degree-based built-ins are rewritten for the radian-based Math class and element references become
// paths under the export's element table.
#pragma once

#include <cstdint>

#include "core/string_list.h"
#include "core/text_string.h"

class CActionScript;
class CCodeString;
class CCollectionUnit;
class CFunctionUnit;
class CObject;
class CScriptContext;
class CScriptUnit;
class CUnit;

// Writer flags, passed down the recursion.
enum : int32_t {
    kWriteVariablesApart = 0x10,
    kWriteInClass = 0x100,
    kWriteInFunction = 0x200,
    kWriteGuardedVariables = 0x400,
};

// Flags of the parts collector.
enum : int32_t {
    kPartsClassesApart = 1,
    kPartsFunctionsApart = 2,
    kPartsVariablesApart = 4,
    kPartsClassParts = 8,
};

// What the caller wants kept apart from the written text, and where it goes.
class CExportScriptParts {
public:
    int32_t flags = 0;
    CString className;
    CString baseClass;
    CString interfaceName;
    CString classBody;
    CString constructorBody;
    CFunctionUnit* constructorFunction;  // receives the constructor's parameter list (owned)
    CStringList variableDeclarations;
    CStringList functionNames;
    CStringList functionTexts;
    CStringList classNames;
    CStringList classTexts;
    CStringList globalDeclarations;
    CStringList* defines = nullptr;  // extra define names for compiling (owned by the export)

    explicit CExportScriptParts(int32_t partsFlags = 0);
    ~CExportScriptParts();
    CExportScriptParts(const CExportScriptParts&) = delete;
    CExportScriptParts& operator=(const CExportScriptParts&) = delete;
};

// What the writer asks of the export it writes for. The Flash code generation answers the class
// check; element references are resolved through the two lookups below.
class CScriptExport {
public:
    virtual ~CScriptExport() = default;
    // The object that stands in for a missing this object.
    virtual CObject* ExportObject() { return nullptr; }
    // Reports a class the export mode does not offer and records the import a name needs; may return
    // a name to write instead (for new expressions), else null.
    virtual const char* CheckAs3ClassAvailable(int32_t exportMode, const char* name, CScriptContext* ctx) = 0;
    // The object an element reference (kind 180, by name) or link (kind 181, by path) names, looked up
    // from the this object (the export object when there is none); null when nothing is found.
    virtual CObject* FindReferencedElement(CObject* thisObject, int32_t kind, const char* name);
    // The name an object has under the export's element table.
    virtual const char* ElementExportName(CObject* object) = 0;
};

// Compiles the source in a temporary script unit for the export mode and appends its ActionScript to
// the output; true when it compiled (a compile error writes nothing).
bool TranslateScriptText(CCodeString& out, const char* source, int32_t exportMode, CObject* thisObject,
                         CScriptExport* exportObject, CExportScriptParts* parts, int32_t writerFlags);

// Appends the text of one token of the statement and advances the index past what it wrote.
bool WriteExpressionToken(CCodeString& out, CCollectionUnit& tokens, int32_t& index, CObject* thisObject,
                          CScriptExport* exportObject, int32_t exportMode, CScriptContext* ctx);

// The token rewrites of the degree-based built-ins (they change the compiled token list).
void RewriteRgbCall(CCollectionUnit& tokens, int32_t index);
void RewriteArgumentToRadians(CCollectionUnit& tokens, int32_t index);
void RewriteResultToDegrees(CCollectionUnit& tokens, int32_t index);

// The default value of parameter i, or null for a parameter without one.
CUnit* GetParameterDefault(CFunctionUnit* function, int32_t i);
