// What the compiler produces: statement lists (ScriptUnit, type id 59), script functions (Function,
// type id 71) and the token of a metadata line (MetaStatement, type id 400, in token_units.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/string_list.h"
#include "core/text_string.h"
#include "core/vector.h"
#include "object/unit.h"
#include "values/collection_unit.h"

class CActionScript;
struct CStatementInfo;
struct CStatementPlan;

// Free a statement record and a statement plan (statement_plan_cache.cpp), releasing what they hold.
struct StatementInfoDeleter {
    void operator()(CStatementInfo* info) const;
};
struct StatementPlanDeleter {
    void operator()(CStatementPlan* plan) const;
};
using StatementPlanPtr = std::unique_ptr<CStatementPlan, StatementPlanDeleter>;

// A compiled statement list with its lowered form and its line tables.
class CScriptUnit : public CUnit {
public:
    uint8_t loweredMark = 0;
    int32_t value = -1;
    CCollectionUnit statements;      // one token list per statement, in source order
    CStringList statementTexts;      // markers removed; the end statement's text empty
    CStringList fileNames;
    CVector lines;                   // 32-bit
    CCollectionUnit loweredStatements;
    CStringList loweredTexts;        // a statement of this list lends its text (statementTexts)
    CVector loweredLines;            // 32-bit
    CStringList loweredFileNames;
    CVector loweredOrigins;          // 32-bit: index of the compiled statement each came from
    CVector caseIndexes;             // 32-bit: positions of the case and default statements
    CVector codeList1;               // 32-bit, for the code generators
    CVector codeList2;               // 32-bit, for the code generators
    CVector blockList;               // for the code generators
    CStringList fixupKeys;           // pending jumps
    CVector fixupPositions;          // 32-bit: their positions in generated code
    // What running made of each lowered statement (statement_plan.h); null where none was made yet.
    std::vector<std::unique_ptr<CStatementInfo, StatementInfoDeleter>> statementInfos;

    CScriptUnit();
    ~CScriptUnit() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override { Clear(); }
    void Clear();
    // The compiled statements, saved as a list of token lists.
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;

    // Appends one compiled statement with its text, file and line (the list takes a reference).
    void AddStatement(CCollectionUnit* tokens, const char* text, const char* file, int32_t line);
    int32_t StatementCount() const { return statements.Count(); }
    CCollectionUnit* StatementAt(int32_t i) const { return static_cast<CCollectionUnit*>(statements.At(i)); }

    bool IsSimpleBody(int32_t enclosingStatementId) const;
    void AddJumpFixup(const char* key, int32_t position);
    void AddJumpFixupsFrom(const CScriptUnit& other, int32_t offset);
    // For each fix-up of the key: writes at its position minus 3 the signed 24-bit little-endian
    // distance from the fix-up to the target (the buffer's length plus the target offset).
    void ApplyJumpFixups(uint8_t* code, int32_t codeLength, const char* key, int32_t targetOffset);
};

// A script function.
class CFunctionUnit : public CUnit {
public:
    CUnit* owner = nullptr;
    CActionScript* script = nullptr;
    CUnit* body = nullptr;
    CUnit* getterBody = nullptr;
    CUnit* setterBody = nullptr;
    CVector replacedBodies;
    CVector replacedGetterBodies;
    CVector replacedSetterBodies;
    int32_t scopeBits = 0;
    int32_t declarationFlags = 0;  // FunctionKindBit: getter, setter, declared without a name token
    CString name;
    CStringList parameterNames;
    CVector internedParameterNames;  // the names interned, made on the first call
    uint32_t parameterShape = 0;     // the shape of a fresh frame holding the parameters, in order
    uint8_t parametersDistinct = 0;  // no two parameters share a name
    CStringList parameterTypes;
    CCollectionUnit defaultValues;
    CString restName;
    CString returnType;

    CFunctionUnit();
    ~CFunctionUnit() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override;
    const char* AsText(CScriptContext*) override { return name.data; }
};

// The interpreter's position in a lowered list.
struct CStatementCursor {
    int32_t position = 0;
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
};

CScriptUnit* NewScriptUnit();
CFunctionUnit* NewFunctionUnit();

// A number as a literal that reads back as the same number: a number's display text keeps 7
// significant digits (2147483647 shows as 2.147484e9), which would change the value written.
void AppendNumberLiteral(CString& out, double value);

// "(" parameters ")" ":" return type, as written in ActionScript source (shared buffer).
const char* FunctionSignatureText(CFunctionUnit* function, CActionScript* script, int32_t exportMode,
                                  bool returnsValue, CScriptContext* ctx);
