/*
 * Prepares compiled statement lists and rewrites them into the lowered rows kept beside them in
 * each list. FinishStatementList works on the source arrays first: it moves declarations ahead and
 * marks variable declarations. LowerStatements then walks a list, recurses into brace blocks, and
 * appends rows through AddLowered and AddLoweredFrom, while loops, declared functions and classes
 * go through their own helpers. After each source statement LowerFunctionExpressions looks at the
 * newest row and replaces functions written as values. Lowered statements share token pointers
 * with the source, and rows record source indexes and may borrow source texts, so source
 * statements must not be moved or removed once lowered.
 */
#include "script/statement_list.h"

#include <algorithm>
#include <vector>

#include "core/text_string.h"
#include "object/object.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/compiled_units.h"
#include "script/result_unit.h"
#include "script/script_class.h"
#include "script/script_context_host.h"
#include "script/script_lexer.h"
#include "script/script_report.h"
#include "script/token_units.h"
#include "values/value_units.h"

namespace {

// Stays null until SetActionScript2ClassCompiler is called. Until then a class statement lowered
// with exportMode bit 4 and without bit 2 is passed over without an error.
ActionScript2ClassCompiler g_as2ClassCompiler = nullptr;

CCollectionUnit* NewStatement() { return NewCollectionUnit(); }

// Appends tokens [from, to) of the source list to the statement.
void CopyTokens(CCollectionUnit* statement, const CCollectionUnit& source, int32_t from, int32_t to) {
    // Growing once up front avoids repeated growth in the loop; the test keeps an empty or
    // reversed range from asking for zero or negative room. The tokens themselves are shared with
    // the source, not cloned.
    if (to > from) statement->items.ReservePointers(statement->Count() + (to - from));
    for (int32_t i = from; i < to; ++i) statement->Push(source.At(i));
}

bool IsBlockToken(const CUnit* unit) { return unit && unit->IsScriptUnit(); }

// A body counts only as the very last token. Null means the statement is null, empty or ends in
// something else, and callers take that as having no block to lower.
CScriptUnit* LastBlock(const CCollectionUnit* statement) {
    if (!statement || statement->Count() == 0) return nullptr;
    CUnit* last = statement->Last();
    return IsBlockToken(last) ? static_cast<CScriptUnit*>(last) : nullptr;
}

// Moves compiled statement i of one list to position at of another, with its text, line and file name.
void MoveStatement(CScriptUnit* from, int32_t i, CScriptUnit* to, int32_t at) {
    void* tokens = from->statements.items.RemovePointer(i);
    to->statements.items.InsertPointer(at, tokens);
    // Text and file name are taken into locals before RemoveAt drops the entries they are read
    // from. Each parallel array loses row i and gains row at, so both lists stay aligned.
    CString text(from->statementTexts.GetAt(i));
    CString file(from->fileNames.GetAt(i));
    from->statementTexts.RemoveAt(i);
    from->fileNames.RemoveAt(i);
    int32_t line = from->lines.RemoveInt(i);
    to->statementTexts.InsertAt(at, text.data);
    to->fileNames.InsertAt(at, file.data);
    to->lines.InsertInt(at, line);
}

// Looks at the first token's statement id alone, so a function used as a value later in a
// statement does not count. Interfaces and packages are not declarations here and keep their
// place.
bool IsDeclaration(CCollectionUnit* statement) {
    const int32_t id = statement->FirstStatementId();
    return id == kStatementClass || id == kStatementFunction;
}

// Puts element first + j of the array where element first + order[j] was.
template <class T>
void Reorder(T* elements, int32_t first, const std::vector<int32_t>& order) {
    // Goes through a copy because a slot may be overwritten before it is read. With order {2, 0,
    // 1}, elements a b c become c a b.
    std::vector<T> moved(order.size());
    for (size_t j = 0; j < order.size(); ++j) moved[j] = elements[first + order[j]];
    std::copy(moved.begin(), moved.end(), elements + first);
}

// Moves the class and function declarations from first on ahead of the other statements, both in
// source order, in one pass over the list's parallel arrays (moving them one at a time shifted the
// rest of the list for each, which grew with the square of a long script's length).
void HoistDeclarations(CScriptUnit* list, int32_t first) {
    const int32_t n = list->StatementCount();
    std::vector<int32_t> order;
    // Offsets in order are relative to first; statements before it belong to an earlier run and
    // are left alone. The guard keeps a negative count from turning into a huge unsigned size.
    order.reserve(static_cast<size_t>(n > first ? n - first : 0));
    for (int32_t i = first; i < n; ++i)
        if (IsDeclaration(list->StatementAt(i))) order.push_back(i - first);
    if (order.empty()) return;
    bool moves = false;
    // Declarations at offsets 0 and 1 already lead the range, so nothing moves. At offsets 1 and 3
    // of four statements they do not, and the second loop completes the order to {1, 3, 0, 2}.
    for (size_t j = 0; j < order.size(); ++j) moves = moves || order[j] != static_cast<int32_t>(j);
    if (!moves) return;
    for (int32_t i = first; i < n; ++i)
        if (!IsDeclaration(list->StatementAt(i))) order.push_back(i - first);
    // The order must be complete by now, since IsDeclaration reads the array being permuted. Every
    // parallel array takes the same order, including the sizes beside the text pointers; leaving
    // one out would pair a statement with another one's text, file or line.
    Reorder(list->statements.items.Pointers(), first, order);
    Reorder(list->statementTexts.items.Pointers(), first, order);
    Reorder(list->statementTexts.sizes.Ints(), first, order);
    Reorder(list->fileNames.items.Pointers(), first, order);
    Reorder(list->fileNames.sizes.Ints(), first, order);
    Reorder(list->lines.Ints(), first, order);
}

// Accepts simple values, null or undefined, XML, and the brackets, characters, commas and array
// literals around them. Any other token makes the initialiser not plain.
bool IsPlainInitialiser(CUnit* unit) {
    if (unit->IsSimpleValue() || unit->IsNullOrUndefined() || unit->IsXML()) return true;
    return IsExpressionToken(unit, kTokenBracket) || IsExpressionToken(unit, kTokenChar) ||
           IsExpressionToken(unit, kTokenComma) || IsExpressionToken(unit, kTokenArrayLiteral);
}

// For an expression unit the result points into the unit's own name, so it is usable only while
// that unit lives and its name is unchanged.
const char* TokenText(CUnit* unit) {
    if (unit->IsExpression()) return static_cast<CExpressionUnit*>(unit)->name.data;
    return unit->AsText(nullptr);
}

// A type is a name, a class name or operator 3, which TypeText spells as "*".
bool IsTypeToken(CUnit* unit) {
    return IsNameToken(unit) || IsExpressionToken(unit, kTokenClassName) || IsOperatorToken(unit, 3);
}

const char* TypeText(CUnit* unit) { return IsOperatorToken(unit, 3) ? "*" : TokenText(unit); }

// Lowers a for loop: initialiser statement, condition loop, step statement marked at the block's end.
bool LowerFor(CActionScript* script, CScriptUnit* list, CCollectionUnit* statement, int32_t index,
              int32_t exportMode, CObject* owner, CScriptContext* ctx) {
    int32_t n = statement->Count();
    CScriptUnit* block = LastBlock(statement);
    int32_t firstSemicolon = -1;
    int32_t secondSemicolon = -1;
    // The header's contents start at token 2, after the keyword and the opening token. With 14
    // tokens, semicolons at 5 and 9 and the block at 13, close is 12: the initialiser is tokens 2
    // to 4, the condition 6 to 8 and the step 10 to 12, which includes the closing token.
    for (int32_t i = 2; i < n; ++i) {
        if (IsCharToken(statement->At(i), ';')) {
            if (firstSemicolon < 0) {
                firstSemicolon = i;
            } else {
                secondSemicolon = i;
                break;
            }
        }
    }
    int32_t close = block ? n - 2 : n - 1;
    // A header without two semicolons ahead of the closing token is not split. The statement is
    // kept as it stands, but its block still has to be lowered.
    if (firstSemicolon < 0 || secondSemicolon < 0 || close < secondSemicolon) {
        AddLowered(list, statement, index);
        if (block) return LowerStatements(script, block, 0, -1, exportMode, owner, ctx);
        return true;
    }
    CCollectionUnit* initialiser = NewStatement();
    CopyTokens(initialiser, *statement, 2, firstSemicolon);
    // An empty initialiser, as in for (;;), still gives a row, with no tokens in it.
    AddLowered(list, initialiser, index);

    CCollectionUnit* loop = NewStatement();
    loop->Push(statement->At(0));
    loop->Push(statement->At(1));
    CopyTokens(loop, *statement, firstSemicolon + 1, secondSemicolon);
    loop->Push(statement->At(close));
    if (block) loop->Push(block);
    AddLowered(list, loop, index);

    if (!block) return true;
    // The body is lowered before the step is added, so the step ends up as the block's last row.
    // The tag sets it apart from the body's own statements.
    if (!LowerStatements(script, block, 0, -1, exportMode, owner, ctx)) return false;
    CCollectionUnit* step = NewStatement();
    CopyTokens(step, *statement, secondSemicolon + 1, close + 1);
    step->tag = kLoopStepMark;
    // The step sits in the block but takes its text, file and line from the for statement in the
    // outer list, so its origin there is -1.
    AddLoweredFrom(block, step, list, index);
    return true;
}

// Lowers for-in and for-each loops over hidden position and object variables.
bool LowerForIn(CActionScript* script, CScriptUnit* list, CCollectionUnit* statement, int32_t index,
                int32_t exportMode, CObject* owner, CScriptContext* ctx) {
    int32_t n = statement->Count();
    CScriptUnit* block = LastBlock(statement);
    bool forEach = statement->FirstStatementId() == kStatementForEach;
    int32_t inIndex = -1;
    for (int32_t i = 2; i < n; ++i) {
        if (IsStatementToken(statement->At(i), kStatementIn)) {
            inIndex = i;
            break;
        }
    }
    int32_t close = block ? n - 2 : n - 1;
    // Splitting needs exactly one token between the opening token and "in", which puts "in" at
    // index 3, and a block to hold the assignment made on each pass. Other shapes are kept whole,
    // with their block lowered if there is one.
    if (inIndex != 3 || !block || close <= inIndex) {
        AddLowered(list, statement, index);
        if (block) return LowerStatements(script, block, 0, -1, exportMode, owner, ctx);
        return true;
    }
    CUnit* variable = statement->At(2);
    CString variableName;
    // A variable declared in the header gets a row of its own ahead of the loop; the loop body
    // then refers to it by name, just as it does to an existing variable.
    if (variable->GetTypeId() == kTypeDefineVariable) {
        CCollectionUnit* declaration = NewStatement();
        declaration->Push(variable);
        AddLowered(list, declaration, index);
        variableName = static_cast<CDefineVariable*>(variable)->variableName;
    } else {
        variableName = TokenText(variable);
    }
    auto nameToken = [&]() { return NewExpressionUnit(kTokenName, -1, 0, variableName.data); };

    // This form uses no hidden variables: a start row precedes the loop, the loop keeps only its
    // keyword and block, and the value's tokens come before the variable name. For each repeats
    // the object's tokens in the body, because there it needs the member and not just its name.
    if (exportMode & 4) {
        CCollectionUnit* start = NewStatement();
        CopyTokens(start, *statement, inIndex + 1, close);
        start->Push(NewExpressionUnitOfKind(kTokenEnumStart));
        AddLowered(list, start, index);
        CCollectionUnit* loop = NewStatement();
        loop->Push(statement->At(0));
        loop->Push(block);
        AddLowered(list, loop, index);
        CCollectionUnit* first = NewStatement();
        first->Push(NewExpressionUnitOfKind(kTokenEnumName));
        if (forEach) {
            CopyTokens(first, *statement, inIndex + 1, close);
            first->Push(NewExpressionUnitOfKind(kTokenSwap));
            first->Push(NewExpressionUnitOfKind(kTokenEnumMember));
        }
        first->Push(nameToken());
        first->Push(NewOperatorUnitById(45));
        // Added before the block is lowered, so it becomes the block's first row and the variable
        // is set ahead of the body's own statements.
        AddLoweredFrom(block, first, list, index);
        return LowerStatements(script, block, 0, -1, exportMode, owner, ctx);
    }

    int32_t positionVariable = 0;
    int32_t objectVariable = 0;
    // One hidden variable holds the position and the other the object. The object expression is
    // stored in a row ahead of the loop, so it is not repeated on each pass.
    CDefineVariable* position = script->MakeHiddenVariable("Integer", positionVariable);
    CDefineVariable* object = script->MakeHiddenVariable("*", objectVariable);

    CCollectionUnit* reset = NewStatement();
    reset->Push(position);
    reset->Push(NewIntegerUnit(0));
    reset->Push(NewExpressionUnit(kTokenStorePosition, positionVariable, 0, ""));
    AddLowered(list, reset, index);

    CCollectionUnit* store = NewStatement();
    store->Push(object);
    CopyTokens(store, *statement, inIndex + 1, close);
    store->Push(NewExpressionUnit(kTokenStoreObject, objectVariable, 0, ""));
    AddLowered(list, store, index);

    // The header tokens at 1 and close are kept around a single condition token, which names both
    // hidden variables. The declaration, if any, and the reset, store and loop rows all carry the
    // same source index.
    CCollectionUnit* loop = NewStatement();
    loop->Push(statement->At(0));
    loop->Push(statement->At(1));
    loop->Push(NewExpressionUnit(kTokenEnumHasNext, objectVariable, positionVariable, ""));
    loop->Push(statement->At(close));
    loop->Push(block);
    AddLowered(list, loop, index);

    CCollectionUnit* first = NewStatement();
    first->Push(nameToken());
    first->Push(NewOperatorUnitById(40));
    first->Push(NewExpressionUnit(forEach ? kTokenEnumValue : kTokenEnumName, objectVariable, positionVariable, ""));
    // As in the other form, this goes in before the body is lowered so that it leads the block.
    AddLoweredFrom(block, first, list, index);
    return LowerStatements(script, block, 0, -1, exportMode, owner, ctx);
}

// Room in the lowered tables for n statements at once: most statements lower to one, and the
// tables of a long list would otherwise grow again and again.
void ReserveLowered(CScriptUnit* list, int32_t n) {
    // These are the arrays AddLoweredFrom pushes to; an array added to the lowered tables needs a
    // line in both places.
    list->loweredStatements.items.ReservePointers(n);
    list->loweredTexts.items.ReservePointers(n);
    list->loweredTexts.sizes.ReserveInts(n);
    list->loweredFileNames.items.ReservePointers(n);
    list->loweredFileNames.sizes.ReserveInts(n);
    list->loweredLines.ReserveInts(n);
    list->loweredOrigins.ReserveInts(n);
}

}  // namespace

// The hook is a single global: it serves every script, and a later call replaces the earlier
// compiler. It has to be set before LowerStatements meets the classes it should handle.
void SetActionScript2ClassCompiler(ActionScript2ClassCompiler compiler) { g_as2ClassCompiler = compiler; }

// For a statement that comes from the same list, so the row keeps index as its origin.
void AddLowered(CScriptUnit* list, CCollectionUnit* statement, int32_t index) {
    AddLoweredFrom(list, statement, list, index);
}

void AddLoweredFrom(CScriptUnit* list, CCollectionUnit* statement, CScriptUnit* source, int32_t index) {
    list->loweredStatements.Push(statement);
    bool known = source && index >= 0 && index < source->StatementCount();
    const char* text = known ? source->statementTexts.GetAt(index) : "";
    // A statement of the list itself lends its text: the list's compiled texts stay as long as it does.
    if (known && source == list && text) list->loweredTexts.AddBorrowed(text);
    else list->loweredTexts.Add(text);
    const char* file = known ? source->fileNames.GetAt(index) : "";
    // An empty name (most statements come from no file) is not copied.
    if (file == nullptr || *file) list->loweredFileNames.Add(file);
    else list->loweredFileNames.AddBorrowed("");
    list->loweredLines.PushInt(known ? source->lines.GetInt(index) : 0);
    list->loweredOrigins.PushInt(source == list ? index : -1);
}

void InsertSuperCall(CScriptUnit* list) {
    CCollectionUnit* statement = NewStatement();
    statement->Push(NewExpressionUnit(kTokenSuperConstructor, -1, 0, "super"));
    // A reference is held across the insertion, so the new statement stays alive until the list
    // has it.
    AddReference(statement);
    list->loweredStatements.InsertAt(0, statement);
    ReleaseReference(statement);
    list->loweredTexts.InsertAt(0, "");
    list->loweredFileNames.InsertAt(0, "");
    list->loweredLines.InsertInt(0, 0);
    list->loweredOrigins.InsertInt(0, -1);
}

// Searches the source statements, so a row added by InsertSuperCall does not change the answer.
// Only tokens directly in this list's statements are seen; nested blocks are not entered.
bool HasSuperCall(CScriptUnit* list) {
    for (int32_t i = 0; i < list->StatementCount(); ++i) {
        CCollectionUnit* statement = list->StatementAt(i);
        for (int32_t k = 0; k < statement->Count(); ++k) {
            if (IsExpressionToken(statement->At(k), kTokenSuperConstructor)) return true;
        }
    }
    return false;
}

// Handles the statements from first on, those the current run added. A class body keeps its order,
// the top list (or a list without a top) is reordered in place, and a nested list gives its
// declarations to top. A null list counts as success.
bool FinishStatementList(CScriptUnit* list, CScriptUnit* top, int32_t first, int32_t, bool classBody,
                         CScriptContext*) {
    if (!list) return true;
    if (!classBody && (list == top || !top)) {
        // Class and function declarations go ahead of everything else, in source order.
        HoistDeclarations(list, first);
    } else if (!classBody) {
        // From nested lists they go to the script's top list.
        int32_t target = first;
        for (int32_t i = first; i < list->StatementCount(); ++i) {
            if (!IsDeclaration(list->StatementAt(i))) continue;
            // Advancing target keeps the moved declarations in source order. Removal shifts the
            // next statement into slot i, so i steps back: with declarations at 1 and 2, the
            // second is at 1 after the first has gone.
            MoveStatement(list, i, top, target++);
            --i;
        }
    }
    for (int32_t i = first; i < list->StatementCount(); ++i) {
        CCollectionUnit* statement = list->StatementAt(i);
        if (!statement->FirstIsDeclaration()) continue;
        CDefineVariable* declaration = static_cast<CDefineVariable*>(statement->At(0));
        // Scope bits that are already set win. A list finished with a null top also gets local
        // scope here, although its declarations were hoisted within itself.
        if (!classBody && list != top && declaration->scopeBits == 0) declaration->scopeBits = kScopeLocal;
        if (declaration->hasInitialValue) {
            bool plain = true;
            // The value's tokens start at index 2, behind the declaration and the token after it.
            // If all of them are plain the flag rises to 2; a single other token leaves it as it
            // was.
            for (int32_t k = 2; k < statement->Count() && plain; ++k) plain = IsPlainInitialiser(statement->At(k));
            if (plain) declaration->hasInitialValue = 2;
        }
    }
    return true;
}

// Fills in the function from the tokens after the opening bracket and returns the index behind the
// list and any return type, or -1 on an error. For "a:int, b = 2)" it records a with type int, b
// with an empty type, and one default value, 2.
int32_t ParseParameterList(CFunctionUnit* function, CCollectionUnit& tokens, int32_t index, CScriptContext* ctx) {
    int32_t n = tokens.Count();
    bool hadDefault = false;
    bool failed = false;
    int32_t i = index;
    // Each branch moves i forward, and tokens that fit no form are stepped over, so the loop ends
    // at the closing bracket or when the tokens run out.
    while (i < n) {
        CUnit* token = tokens.At(i);
        if (IsBracketToken(token, ')')) {
            ++i;
            break;
        }
        if (IsSeparatorToken(token)) {
            ++i;
            continue;
        }
        if (IsExpressionToken(token, kTokenRest)) {
            ++i;
            // The rest parameter goes to restName and not to parameterNames, so the getter and
            // setter counts below leave it out. A type after it is skipped, not stored.
            if (i < n && IsNameToken(tokens.At(i))) function->restName = TokenText(tokens.At(i++));
            if (i + 1 < n && IsCharToken(tokens.At(i), ':')) i += 2;
            continue;
        }
        // Names and types are the texts of name tokens (or "*"), which live as long as the statement.
        const char* name;
        const char* type = "";
        // The type-first spelling must be tried before a lone name: in "int a" the type is itself
        // a name token and would otherwise be taken as the parameter.
        if (IsTypeToken(token) && i + 1 < n && IsNameToken(tokens.At(i + 1))) {
            type = TypeText(token);
            name = TokenText(tokens.At(i + 1));
            i += 2;
        } else if (IsNameToken(token)) {
            name = TokenText(token);
            ++i;
            if (i + 1 < n && IsCharToken(tokens.At(i), ':') && IsTypeToken(tokens.At(i + 1))) {
                type = TypeText(tokens.At(i + 1));
                i += 2;
            }
        } else {
            // Anything else ends the list where it stands.
            ++i;
            continue;
        }
        function->parameterNames.Add(name ? name : "");
        function->parameterTypes.Add(type ? type : "");
        if (i + 1 < n && IsOperatorToken(tokens.At(i), 40)) {
            // A default is one token, cloned so the function has its own unit. A null clone is
            // replaced by a null unit, which keeps one entry per default. Since defaults must come
            // last, a single entry for three parameters belongs to the third.
            CUnit* value = tokens.At(i + 1)->Clone(58);
            function->defaultValues.Push(value ? value : GetNullUnit());
            hadDefault = true;
            i += 2;
        } else if (hadDefault && !failed) {
            // Reported once per list: in "a = 1, b, c)" the error comes at b and c stays quiet.
            // Parsing goes on to the end, and -1 is returned only afterwards.
            ScriptError("Expected default values for end parameters", ctx);
            failed = true;
        }
    }
    if (i + 1 < n && IsCharToken(tokens.At(i), ':') && IsTypeToken(tokens.At(i + 1))) {
        function->returnType = TypeText(tokens.At(i + 1));
        i += 2;
    }
    if (failed) return -1;
    int32_t count = function->parameterNames.Count();
    if ((function->declarationFlags & kFunctionGetter) && count != 0) {
        ReportUnitError(ctx, "Getter function '%s' must have no parameters", function->name.data);
        return -1;
    }
    if ((function->declarationFlags & kFunctionSetter) && count != 1) {
        ReportUnitError(ctx, "Setter function '%s' must have one parameter", function->name.data);
        return -1;
    }
    return i;
}

// Expects the command at token 0, the name at 1, the opening bracket at 2 and the body last. The
// body's block goes to exactly one of the getter, setter or plain fields, chosen by the command's
// kind bits.
CFunctionUnit* MakeDeclaredFunction(CActionScript* script, CCollectionUnit& statement, CObject* owner,
                                    int32_t exportMode, CScriptContext* ctx) {
    CCommandUnit* command = static_cast<CCommandUnit*>(statement.At(0));
    CFunctionUnit* function = NewFunctionUnit();
    function->script = script;
    function->owner = owner;
    function->scopeBits = command->modifierBits;
    function->declarationFlags = command->functionKindBits;
    CScriptUnit* block = LastBlock(&statement);
    if (block) {
        // The function keeps the block while the statement still holds it as a token, so it needs
        // a reference of its own.
        AddReference(block);
        if (function->declarationFlags & kFunctionGetter)
            function->getterBody = block;
        else if (function->declarationFlags & kFunctionSetter)
            function->setterBody = block;
        else
            function->body = block;
    }
    // Parameters start behind the name and bracket. A literal has no name token, so its list
    // starts one token earlier.
    int32_t start = 3;
    if (command->functionKindBits & kFunctionLiteral) {
        start = 2;
    } else if (statement.Count() > 1) {
        function->name = TokenText(statement.At(1));
    }
    ParseParameterList(function, statement, start, ctx);
    if (block) LowerStatements(script, block, 0, -1, exportMode, owner, ctx);
    return function;
}

// Works on the newest lowered row only, so LowerStatements calls it after each statement. A
// statement that adds no row leaves an earlier one last; loweredMark then keeps its blocks from
// being lowered a second time.
bool LowerFunctionExpressions(CActionScript* script, CScriptUnit* list, int32_t exportMode, CObject* owner,
                              CScriptContext* ctx) {
    int32_t last = list->loweredStatements.Count() - 1;
    if (last < 0) return true;
    CCollectionUnit* statement = static_cast<CCollectionUnit*>(list->loweredStatements.At(last));
    int32_t n = statement->Count();
    // One look at each token: the first function statement after the first token, and whether there
    // are blocks at all.
    int32_t functionAt = -1;
    bool blocks = false;
    for (int32_t i = 0; i < n && functionAt < 0; ++i) {
        CUnit* token = statement->At(i);
        if (!token) continue;
        // The token's class is asked once for both questions.
        const uint64_t caps = token->Class().caps;
        // Token 0 is left out because a function there is a declaration, which LowerStatements has
        // already turned into a command and function pair.
        if (i > 0 && (caps & kCapCommand) && static_cast<CCommandUnit*>(token)->statementId == kStatementFunction)
            functionAt = i;
        blocks = blocks || (caps & kCapScriptUnit) != 0;
    }
    if (functionAt < 0) {
        for (int32_t i = 0; blocks && i < n; ++i) {
            CUnit* token = statement->At(i);
            // If, while and similar statements had their blocks lowered before this call; the mark
            // limits the work to blocks not yet done, such as a bare block.
            if (IsBlockToken(token) && !static_cast<CScriptUnit*>(token)->loweredMark)
                LowerStatements(script, static_cast<CScriptUnit*>(token), 0, -1, exportMode, owner, ctx);
        }
        return true;
    }
    // Each function written as a value becomes a Function unit in place of its tokens (the word, an
    // optional name, the parameter list and the body); the tokens around them stay.
    CCollectionUnit* rebuilt = NewStatement();
    CopyTokens(rebuilt, *statement, 0, functionAt);
    // For "f = function g(a) {...};" the word is token 2, the name 3, the parameters start at 5
    // and the block is 7. The rebuilt statement is f, =, the Function unit and the semicolon, with
    // copying resumed at 8.
    for (int32_t at = functionAt; at < n;) {
        if (!IsStatementToken(statement->At(at), kStatementFunction)) {
            CopyTokens(rebuilt, *statement, at, at + 1);
            ++at;
            continue;
        }
        CFunctionUnit* function = NewFunctionUnit();
        function->script = script;
        function->owner = owner;
        CCommandUnit* command = static_cast<CCommandUnit*>(statement->At(at));
        function->scopeBits = command->modifierBits;
        function->declarationFlags = command->functionKindBits | kFunctionLiteral;
        int32_t start = at + 1;
        if (start < n && IsNameToken(statement->At(start))) function->name = TokenText(statement->At(start++));
        if (start < n && IsBracketToken(statement->At(start), '(')) ++start;
        int32_t after = ParseParameterList(function, *statement, start, ctx);
        // Without a body the function takes the rest of the statement.
        int32_t next = n;
        // After a failed parameter list the search for the body starts from the function word
        // itself, so the body is still found and its tokens do not stay behind in the statement.
        for (int32_t i = after < 0 ? at : after; i < n; ++i) {
            if (IsBlockToken(statement->At(i))) {
                CScriptUnit* block = static_cast<CScriptUnit*>(statement->At(i));
                AddReference(block);
                function->body = block;
                if (!block->loweredMark) LowerStatements(script, block, 0, -1, exportMode, owner, ctx);
                next = i + 1;
                break;
            }
        }
        rebuilt->Push(function);
        at = next;
    }
    // Tag and name belong to the statement and not to its tokens, so CopyTokens does not bring
    // them along.
    rebuilt->tag = statement->tag;
    rebuilt->name = statement->name;
    // Holding a reference keeps the old statement alive while its slot is overwritten; it is let
    // go only after the new one is in place.
    AddReference(statement);
    list->loweredStatements.SetAt(last, rebuilt);
    ReleaseReference(statement);
    return true;
}

// Lowers source statements first up to but not including end. A null list means the script's top
// list, and a negative or too large end means the whole list. A false result stops at once,
// leaving the rows made so far but not setting loweredMark.
bool LowerStatements(CActionScript* script, CScriptUnit* list, int32_t first, int32_t end, int32_t exportMode,
                     CObject* owner, CScriptContext* ctx) {
    if (!list) list = &script->Runtime().statements;
    if (end < 0 || end > list->StatementCount()) end = list->StatementCount();
    // Reserves only for empty tables; a for-in body already holds its assignment row when it gets
    // here.
    if (list->loweredStatements.Count() == 0 && end > first) ReserveLowered(list, end - first);
    // The id of the source statement before this one, which catch and finally check. It starts at
    // 0 in every call, so a catch that opens the range is reported.
    int32_t previous = 0;
    // Each statement is noted, not copied, while the list is lowered; the context may outlive the list.
    struct ResolveAtEnd {
        CScriptContext* ctx;
        // A destructor does this so that the early returns of false resolve the noted line too.
        ~ResolveAtEnd() {
            if (ctx) ctx->ResolveNotedLine();
        }
    } resolve{ctx};
    for (int32_t index = first; index < end; ++index) {
        CCollectionUnit* statement = list->StatementAt(index);
        if (ctx)
            ctx->NoteCompiledStatement(LineTables(list), index, list->statementTexts.GetAt(index),
                                       list->lines.GetInt(index));
        int32_t id = statement->FirstStatementId();
        CScriptUnit* block = LastBlock(statement);
        switch (id) {
            case 0:  // not a statement keyword: an expression, a block or a declaration
                AddLowered(list, statement, index);
                break;
            case kStatementIf:
            case kStatementElse:
            case kStatementWhile:
            case kStatementSwitch:
            case kStatementWith:
                AddLowered(list, statement, index);
                if (block && !LowerStatements(script, block, 0, -1, exportMode, owner, ctx)) return false;
                break;
            case kStatementFor:
                if (!LowerFor(script, list, statement, index, exportMode, owner, ctx)) return false;
                break;
            case kStatementForIn:
            case kStatementForEach:
                if (!LowerForIn(script, list, statement, index, exportMode, owner, ctx)) return false;
                break;
            case kStatementDefault:
            case kStatementCase: {
                // The position in the lowered list: lowering may have made one statement into several.
                int32_t position = list->loweredStatements.Count();
                if (list->caseIndexes.FindInt(position) < 0) list->caseIndexes.PushInt(position);
                AddLowered(list, statement, index);
                break;
            }
            case kStatementFunction: {
                CFunctionUnit* function = MakeDeclaredFunction(script, *statement, owner, exportMode, ctx);
                // The pair keeps the command and puts the Function unit in place of the name,
                // parameters and body tokens.
                CCollectionUnit* pair = NewStatement();
                pair->Push(statement->At(0));
                pair->Push(function);
                AddLowered(list, pair, index);
                break;
            }
            case kStatementCatch:
                if (previous != kStatementTry && previous != kStatementCatch)
                    ScriptError("Catch statement without matching try", ctx);
                AddLowered(list, statement, index);
                if (block && !LowerStatements(script, block, 0, -1, exportMode, owner, ctx)) return false;
                break;
            case kStatementFinally:
                if (previous != kStatementCatch) ScriptError("Finally statement without matching catch", ctx);
                AddLowered(list, statement, index);
                if (block && !LowerStatements(script, block, 0, -1, exportMode, owner, ctx)) return false;
                break;
            case kStatementTry:
                AddLowered(list, statement, index);
                if (block && !LowerStatements(script, block, 0, -1, exportMode, owner, ctx)) return false;
                break;
            case kStatementClass:
                // Bit 2 takes precedence when both bits are set. This switch adds no row for the
                // class statement itself.
                if (exportMode & 2) {
                    if (!CompileScriptClass(script, statement, exportMode, owner, ctx)) return false;
                } else if ((exportMode & 4) && g_as2ClassCompiler) {
                    if (!g_as2ClassCompiler(script, statement, owner, ctx)) return false;
                }
                break;
            case kStatementInterface:
                break;
            case kStatementPackage:
                if (block) {
                    // Only the block is kept; the package keyword and name do not reach the
                    // lowered row. A package without a block leaves no row.
                    CCollectionUnit* holder = NewStatement();
                    holder->Push(block);
                    AddLowered(list, holder, index);
                    if (!LowerStatements(script, block, 0, -1, exportMode, owner, ctx)) return false;
                }
                break;
            default:
                AddLowered(list, statement, index);
                break;
        }
        LowerFunctionExpressions(script, list, exportMode, owner, ctx);
        previous = id;
    }
    // Set only once the range is done without a failure; LowerFunctionExpressions relies on it to
    // skip finished blocks. For the top list the script itself is marked as well.
    list->loweredMark = 1;
    if (list == &script->Runtime().statements) script->lowered = 1;
    return true;
}
