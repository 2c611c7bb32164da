/*
 * Turns compiled token statements back into ActionScript text for a given export mode.
 * TranslateScriptText compiles the source and hands its statements to an ActionScriptWriter, whose
 * WriteList walks the tokens and calls itself for nested blocks; classes, functions and variables
 * have writers of their own, and other expression tokens go through WriteExpressionToken. They
 * share one cursor, passed by reference, which whoever consumes tokens moves past them. The
 * built-in rewrites change the token list ahead of that cursor, so its count has to be read
 * afresh. With a CExportScriptParts collector, declarations can go there instead of into the
 * output.
 */
#include "script/as_output.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/code_string.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_ids.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/action_script.h"
#include "script/compiled_units.h"
#include "script/engine_entry.h"
#include "script/keyword_tables.h"
#include "script/script_lexer.h"
#include "script/statement_list.h"
#include "script/token_units.h"
#include "values/collection_unit.h"
#include "values/value_units.h"

namespace {

constexpr double kDegreesToRadians = 0.0174532925;
constexpr double kRadiansToDegrees = 57.295779513;

bool IsAs3Mode(int32_t mode) { return (mode & (kExportFlash9Source | kExportFlash9Abc)) != 0; }

// -1 for a null unit, so callers can compare the kind without testing the pointer first.
int32_t KindOf(const CUnit* unit) { return unit ? unit->GetTypeId() : -1; }

// The pointer belongs to the unit: it holds while the unit lives and its name is not reassigned.
// Anything but an expression gives an empty text, so the result can go straight to strcmp.
const char* ExpressionName(CUnit* unit) {
    return unit && unit->IsExpression() ? static_cast<CExpressionUnit*>(unit)->name.data : "";
}

// A call's bracket comes either as a token kind of its own or as a plain "(", while the closing
// one is a plain ")" in both cases. Depth counting has to accept both openings, or the depth would
// fall too early.
bool IsOpening(const CUnit* unit) {
    return IsExpressionToken(unit, kTokenCallBracket) || IsBracketToken(unit, '(');
}

bool IsClosing(const CUnit* unit) { return IsBracketToken(unit, ')'); }

CExpressionUnit* NewBracket(int32_t character) { return NewExpressionUnit(kTokenBracket, character, 0, ""); }

// A text as a double-quoted literal of the target language.
void AppendQuoted(CString& out, const char* text) {
    // The string unit is only borrowed for its quoting. The reference taken here is the one
    // released below, after the literal has been appended to the output.
    CStringUnit* literal = NewStringUnit(text ? text : "");
    AddReference(literal);
    out += literal->AsLiteral();
    ReleaseReference(literal);
}

// The words ActionScript 3 reserves: as an object literal's key ({default: 1}) mxmlc refuses them
// unless quoted.
bool IsAs3ReservedWord(const char* name) {
    static const char* const kWords[] = {
        "as", "break", "case", "catch", "class", "const", "continue", "default", "delete", "do", "else",
        "extends", "false", "finally", "for", "function", "if", "implements", "import", "in", "instanceof",
        "interface", "internal", "is", "new", "null", "package", "private", "protected", "public", "return",
        "super", "switch", "this", "throw", "to", "true", "try", "typeof", "use", "var", "void", "while", "with",
    };
    for (const char* word : kWords)
        if (std::strcmp(word, name) == 0) return true;
    return false;
}

// A reserved word written as a key (the name right before the ":" of an object literal's entry).
bool IsQuotedAs3Key(CCollectionUnit& tokens, int32_t next, const char* name) {
    return next < tokens.Count() && IsExpressionToken(tokens.At(next), kTokenChar) &&
           static_cast<CExpressionUnit*>(tokens.At(next))->character == ':' && IsAs3ReservedWord(name);
}

// Whether the statements return a value anywhere (in a branch or loop too), leaving out the bodies of
// the functions they define: such a function's return type cannot be void.
bool ReturnsValue(CScriptUnit* list) {
    // Looks into nested blocks by calling itself: "if (a) { return 1; }" answers true through the
    // inner list. The first block after a function keyword is that function's body and is passed
    // over; the flag is then cleared, so a later block of the same statement counts again.
    for (int32_t s = 0; s < list->StatementCount(); ++s) {
        CCollectionUnit& tokens = *list->StatementAt(s);
        // A bare return is a single token and gives no value; anything after it does.
        if (tokens.FirstStatementId() == kStatementReturn && tokens.Count() > 1) return true;
        bool functionBody = false;
        for (int32_t k = 0; k < tokens.Count(); ++k) {
            CUnit* token = tokens.At(k);
            if (IsStatementToken(token, kStatementFunction)) {
                functionBody = true;
            } else if (KindOf(token) == kTypeScriptUnit) {
                if (!functionBody && ReturnsValue(static_cast<CScriptUnit*>(token))) return true;
                functionBody = false;
            }
        }
    }
    return false;
}

// Makes the text end in exactly n line ends (CR LF).
void EndLines(CString& text, int n) { text.SetTrailingNewlines(n); }

// The modes whose class names the export checks against the class catalogue.
bool ChecksClasses(int32_t mode) { return (mode & (kExportFlash8 | kExportFlash9Source | kExportFlash9Abc)) != 0; }

// Called for what the check does in the export object; its answer is dropped here. Without an
// export object, with an empty name or in a mode that does not check classes, nothing happens.
void CheckClass(CScriptExport* exportObject, int32_t mode, const char* name, CScriptContext* ctx) {
    if (exportObject && ChecksClasses(mode) && name && *name) exportObject->CheckAs3ClassAvailable(mode, name, ctx);
}

// The scope words of a named member, as the target wants them.
void AppendScopeWords(CString& out, int32_t bits, bool explicitPublic) {
    // explicitPublic adds "public" just where none of the three access bits is set, so it never
    // doubles or contradicts one: the static bit alone gives "public static ", private with static
    // gives "private static ".
    if (bits & kScopeOverride) out += "override ";
    if (explicitPublic && !(bits & (kScopePublic | kScopePrivate | kScopeProtected))) out += "public ";
    if (bits & kScopePublic) out += "public ";
    if (bits & kScopePrivate) out += "private ";
    if (bits & kScopeProtected) out += "protected ";
    if (bits & kScopeStatic) out += "static ";
}

// Worked out afresh by each WriteList call from the mode, the collector's flags and the flags of
// that call, so a nested block does not inherit the inClass or inFunction of the list around it;
// the caller has to pass them.
struct WriteSwitches {
    bool inClass;
    bool inFunction;
    bool variablesApart;
    bool classParts;
    bool functionsApart;
    bool classesApart;
    bool guardedVariables;
    bool as3;
    bool explicitPublic;
};

// Carries what stays the same through one translation, so the nested calls pass only the list, the
// output and the flags. It owns none of the objects it points to, and works without a collector,
// an export object or a context.
class ActionScriptWriter {
public:
    ActionScriptWriter(CActionScript* script, int32_t mode, CObject* thisObject, CScriptExport* exportObject,
                       CExportScriptParts* parts, CScriptContext* ctx)
        : script_(script), mode_(mode), this_(thisObject), export_(exportObject), parts_(parts), ctx_(ctx) {}

    bool WriteList(CScriptUnit* list, CCodeString& out, int32_t writerFlags);

private:
    // Here and in the next two methods k comes in at the keyword or declaration and goes out past
    // what was consumed; WriteList carries on from there.
    bool WriteClass(CCollectionUnit& tokens, int32_t& k, CCodeString& line, const WriteSwitches& sw);
    // Answers whether it wrote a declaration (a named function) rather than a function expression.
    bool WriteFunction(CCollectionUnit& tokens, int32_t& k, CCodeString& line, const WriteSwitches& sw,
                       bool& declarationBefore);
    void WriteVariable(CCollectionUnit& tokens, int32_t& k, CCodeString& line, const WriteSwitches& sw);
    void WriteRest(CCollectionUnit& tokens, int32_t& k, CCodeString& text);
    CCodeString NewText() const {
        CCodeString text;
        text.exportMode = mode_;
        return text;
    }

    CActionScript* script_;
    int32_t mode_;
    CObject* this_;
    CScriptExport* export_;
    CExportScriptParts* parts_;
    CScriptContext* ctx_;
    CString currentClass_;  // the class whose body is being written
};

bool ActionScriptWriter::WriteList(CScriptUnit* list, CCodeString& out, int32_t writerFlags) {
    WriteSwitches sw;
    // Without a collector these flags are 0, which turns all the "apart" switches off and leaves
    // declarations in the running text.
    int32_t partsFlags = parts_ ? parts_->flags : 0;
    sw.inClass = (writerFlags & kWriteInClass) != 0;
    sw.inFunction = (writerFlags & kWriteInFunction) != 0;
    // Needs the consent of both the collector and the caller. Braced blocks are written with flags
    // 0, so a variable declared inside one stays where it stands.
    sw.variablesApart = (partsFlags & kPartsVariablesApart) && (writerFlags & kWriteVariablesApart);
    sw.classParts = (partsFlags & kPartsClassParts) != 0;
    // With classParts even the methods of a class go to the function lists, although inClass would
    // otherwise keep them in the class text.
    sw.functionsApart = ((partsFlags & kPartsFunctionsApart) && !sw.inClass) || sw.classParts;
    sw.classesApart = (partsFlags & kPartsClassesApart) != 0;
    sw.guardedVariables = (mode_ & kExportFlash8) && (writerFlags & kWriteGuardedVariables);
    sw.as3 = IsAs3Mode(mode_);
    sw.explicitPublic = (mode_ & kExportFlash9Source) != 0;
    bool declarationBefore = false;

    for (int32_t s = 0; s < list->StatementCount(); ++s) {
        CCollectionUnit& tokens = *list->StatementAt(s);
        if (tokens.Count() == 0) continue;
        if (ctx_) ctx_->SetStatement(list->statementTexts.GetAt(s), list->lines.GetInt(s));
        // The statement is built apart and joined to the output only when it is not empty, so an
        // import, or a class that went to the collector, leaves no stray line behind.
        CCodeString line = NewText();
        bool afterControl = false;
        bool declarationWritten = false;
        bool package = false;
        // The statement's first word, or 0 when it starts with an expression. It later decides how
        // the statement's blocks are laid out.
        int32_t statementId = IsStatementToken(tokens.At(0)) ? tokens.At(0)->GetTypeId() : 0;
        int32_t k = 0;
        // The built-in rewrites insert tokens while the statement is written.
        while (k < tokens.Count()) {
            CUnit* token = tokens.At(k);
            if (IsStatementToken(token)) {
                CCommandUnit* command = static_cast<CCommandUnit*>(token);
                switch (command->statementId) {
                    case kStatementClass:
                        if (sw.inClass) {
                            ReportScriptError("Classes cannot be defined inside classes", ctx_);
                            return false;
                        }
                        // Takes the whole statement, so the loop ends after it. Class text closes
                        // with its own line end, which is why the statement counts as a written
                        // declaration and gets no terminator.
                        WriteClass(tokens, k, line, sw);
                        declarationWritten = true;
                        declarationBefore = false;
                        continue;
                    case kStatementFunction:
                        // A function expression ({f: function () {...}}) leaves its statement to end
                        // as any other.
                        if (WriteFunction(tokens, k, line, sw, declarationBefore)) declarationWritten = true;
                        continue;
                    // Ends the list at once: neither the line begun here nor the statements after
                    // it reach the output.
                    case kStatementEnd:
                        return true;
                    case kStatementIf:
                    case kStatementElse:
                    case kStatementFor:
                    case kStatementForIn:
                    case kStatementForEach:
                    case kStatementWhile:
                        line += command->name.data;
                        // The statement's word is "for"; "each" was read after it. The Flash 8 text
                        // goes to our own compiler, which enumerates values only with "each".
                        if (command->statementId == kStatementForEach && (sw.as3 || (mode_ & kExportFlash8)))
                            line += " each";
                        line += " ";
                        // Allows the short forms of a body: nothing at all, or a simple statement
                        // without braces. A switch does not set this, so its block keeps its
                        // braces.
                        afterControl = true;
                        break;
                    case kStatementSwitch:
                        line += command->name.data;
                        line += " ";
                        break;
                    case kStatementPackage:
                        line += "package ";
                        package = true;
                        break;
                    case kStatementImport:
                        // Skipping to the end leaves the line empty, so the script's own import
                        // statements are not copied.
                        k = tokens.Count();
                        continue;
                    default:
                        line.AppendTokenSpace(-1, -1);
                        line += command->name.data;
                        break;
                }
                ++k;
                continue;
            }
            if (KindOf(token) == kTypeScriptUnit) {
                CScriptUnit* block = static_cast<CScriptUnit*>(token);
                // An empty body still has to be written, or the next statement would become the
                // body: "while (a)" gets ";", and an else gets "{}".
                if (afterControl && block->StatementCount() == 0) {
                    line += statementId == kStatementElse ? "{}" : ";";
                } else if (afterControl && block->IsSimpleBody(statementId)) {
                    line += " ";
                    // A body without braces passes the caller's flags on, so a variable in it is
                    // treated like one of the surrounding list, unlike in the braced forms below,
                    // which pass 0.
                    WriteList(block, line, writerFlags);
                } else if (statementId == kStatementTry || statementId == kStatementCatch ||
                           statementId == kStatementFinally) {
                    line += "\n{\n";
                    WriteList(block, line, 0);
                    EndLines(line, 1);
                    line += "}";
                } else {
                    line += "{\n";
                    WriteList(block, line, 0);
                    line += "}";
                    // The package's text is thrown away once written; what stays is what the
                    // writing of its block put into the collector.
                    if (package) line.Empty();
                }
                ++k;
                continue;
            }
            if (KindOf(token) == kTypeDefineVariable) {
                WriteVariable(tokens, k, line, sw);
                declarationBefore = true;
                // Two declarations side by side, as from "var a, b", become two statements. If the
                // first one is followed by its initial value instead, the next token is an
                // expression and no break is put here.
                if (k < tokens.Count() && KindOf(tokens.At(k)) == kTypeDefineVariable) line += ";\n";
                continue;
            }
            // Moves k on by at least one token whatever its kind, so the loop comes to an end even
            // for kinds that write nothing.
            WriteExpressionToken(line, tokens, k, this_, export_, mode_, ctx_);
        }
        if (line.length > 0) {
            if (!declarationWritten) {
                // tokens.name holds the text that ends the statement. Classes and named functions
                // have already closed themselves with a line end.
                line += tokens.name.data;
                EndLines(line, 1);
            }
            out += line.data;
        }
    }
    return true;
}

// Consumes a whole class statement. For "class A extends B {...}" the name is token 1, the word
// token 2, the base token 3 and the body token 4. The text has one of three destinations: with
// classParts the bare body goes to classBody, without header and braces; with classesApart the
// full text goes to classTexts, parallel to its name in classNames; otherwise it joins the line.
bool ActionScriptWriter::WriteClass(CCollectionUnit& tokens, int32_t& k, CCodeString& line, const WriteSwitches& sw) {
    int32_t n = tokens.Count();
    CCodeString text = NewText();
    const char* name = k + 1 < n ? ExpressionName(tokens.At(k + 1)) : "";
    // Set before the body is written, because WriteFunction recognises the constructor by
    // comparing its name with this one.
    if (parts_) parts_->className = name;
    // The writer is shared by nested lists, so the former name is put back after the body;
    // otherwise functions after the class could be taken for its constructor.
    CString enclosingClass = currentClass_;
    currentClass_ = name;
    if (!sw.classParts) {
        text += "class ";
        text += name;
    }
    k += 2;
    // Class, name, word and base make four tokens at least, so a shorter statement has no base to
    // read.
    if (n > 3 && k + 1 < n) {
        CUnit* word = tokens.At(k);
        if (KindOf(word) == kTokenExtends || KindOf(word) == kTokenImplements) {
            bool extends = KindOf(word) == kTokenExtends;
            const char* base = ExpressionName(tokens.At(k + 1));
            // Without an extends word the collector keeps the "Object" its constructor gave it.
            if (parts_) (extends ? parts_->baseClass : parts_->interfaceName) = base;
            if (!sw.classParts) {
                text += extends ? " extends " : " implements ";
                text += base;
            }
            k += 2;
        }
    }
    if (!sw.classParts) {
        EndLines(text, 1);
        text += "{\n";
    }
    while (k < n && KindOf(tokens.At(k)) != kTypeScriptUnit) ++k;
    if (k < n) {
        WriteList(static_cast<CScriptUnit*>(tokens.At(k)), text, kWriteInClass);
        ++k;
    }
    if (!sw.classParts) {
        EndLines(text, 1);
        text += "}\n";
    }
    if (sw.classParts && parts_) {
        parts_->classBody += text.data;
    } else if (sw.classesApart && parts_) {
        parts_->classNames.Add(name);
        parts_->classTexts.Add(text.data);
    } else {
        line += text.data;
    }
    currentClass_ = enclosingClass;
    k = n;
    return true;
}

// Reads name, parameters and body from the tokens, then builds the signature and picks a
// destination: the line for a function expression, globalDeclarations for a global function, the
// function lists when functions are kept apart, else the line again. A constructor met while class
// parts are collected leaves early with its own fields.
bool ActionScriptWriter::WriteFunction(CCollectionUnit& tokens, int32_t& k, CCodeString& line,
                                       const WriteSwitches& sw, bool& declarationBefore) {
    int32_t n = tokens.Count();
    CCommandUnit* command = static_cast<CCommandUnit*>(tokens.At(k));
    // After the statement's first token a function is a value, whose own name binds nothing.
    bool value = k > 0;
    ++k;
    // The name can arrive as any of three token kinds, among them a function call, since a name
    // followed by a bracket looks like one.
    bool named = k < n && (IsNameToken(tokens.At(k)) || IsExpressionToken(tokens.At(k), kTokenClassName) ||
                           IsExpressionToken(tokens.At(k), kTokenFunctionCall));
    if (named) ++k;
    // The name is stepped over first and dropped afterwards, so "x = function f () {...}" is
    // written as a function without a name and its bracket is still found.
    if (value) named = false;
    CString name = named ? ExpressionName(tokens.At(k - 1)) : "";
    // The parameter list starts after the opening bracket.
    if (k < n && IsOpening(tokens.At(k))) ++k;
    int32_t bits = command->modifierBits;
    bool global = (bits & kScopeGlobal) && named;

    // A temporary unit that lets FunctionSignatureText lay out the parameters. The reference taken
    // here is given back on both ways out of the method.
    CFunctionUnit* function = NewFunctionUnit();
    AddReference(function);
    function->name = name.data;
    function->scopeBits = bits;
    function->declarationFlags = command->functionKindBits;
    // A negative answer leaves k where it was, and the search for the body block goes on from
    // there.
    int32_t after = ParseParameterList(function, tokens, k, ctx_);
    if (after >= 0) k = after;
    CScriptUnit* body = nullptr;
    while (k < n && KindOf(tokens.At(k)) != kTypeScriptUnit) ++k;
    if (k < n) body = static_cast<CScriptUnit*>(tokens.At(k++));

    if (sw.classParts && sw.inClass && named && parts_ && name == parts_->className.data) {
        // The constructor: its parameters and body go to the collector.
        if (parts_->constructorFunction) {
            // The collector owns one reference to its constructor, so an earlier one is released
            // before it is replaced.
            ReleaseReference(parts_->constructorFunction);
        }
        parts_->constructorFunction = function;
        // The collector's own reference. The release before the return gives back this method's,
        // and the collector's destructor gives back this one.
        AddReference(function);
        CCodeString bodyText = NewText();
        if (body) WriteList(body, bodyText, kWriteInFunction);
        parts_->constructorBody += bodyText.data;
        ReleaseReference(function);
        return true;
    }

    CCodeString text = NewText();
    // A global function is written as an untyped variable that holds a function: f becomes "var
    // f:* = function ..." among the global declarations.
    if (global) {
        text += "var ";
        text += name.data;
        text += ":* = function ";
    } else if (named) {
        AppendScopeWords(text, bits, sw.explicitPublic);
        text += "function ";
        if (command->functionKindBits & kFunctionGetter) text += "get ";
        else if (command->functionKindBits & kFunctionSetter) text += "set ";
        text += name.data;
        text += " ";
    } else {
        // The space goes to the line, not to the text: the text starts out empty and cannot tell
        // what stands before it.
        line.AppendTokenSpace(-1, -1);
        text += "function ";
    }
    bool returnsValue = body && ReturnsValue(body);
    CString signature = FunctionSignatureText(function, script_, mode_, returnsValue, ctx_);
    // A constructor declares no return type.
    bool constructor = named && sw.inClass && !sw.inFunction && currentClass_.length > 0 && name == currentClass_.data;
    if (constructor) {
        // Searched from the end so that a bracket inside the parameters is not taken for the
        // closing one. A signature such as "(a:int):void" has its last ")" at index 6, and the
        // first 7 characters, "(a:int)", are kept.
        int32_t close = signature.FindLastFrom(")", signature.length - 1);
        if (close >= 0) signature.Slice(0, close + 1);
    }
    text += signature.data;
    EndLines(text, 1);
    text += "{\n";
    if (body) WriteList(body, text, kWriteInFunction);
    EndLines(text, 1);
    text += "}\n";
    ReleaseReference(function);

    if (!named) {
        line += text.data;
    } else if (global) {
        if (parts_) parts_->globalDeclarations.Add(text.data);
    } else if (sw.functionsApart && parts_) {
        parts_->functionNames.Add(name.data);
        parts_->functionTexts.Add(text.data);
    } else {
        if (declarationBefore) EndLines(line, 2);
        line += text.data;
    }
    // A declaration takes the rest of its statement. After a function expression k stays just past
    // the body, so the caller still writes what follows, such as the bracket that closes an
    // argument list.
    if (named) k = n;
    declarationBefore = true;
    return named;
}

void ActionScriptWriter::WriteRest(CCollectionUnit& tokens, int32_t& k, CCodeString& text) {
    while (k < tokens.Count()) WriteExpressionToken(text, tokens, k, this_, export_, mode_, ctx_);
}

// hasInitialValue steers where the value goes. With 2 the remaining tokens are written together
// with a declaration that is set apart. With 1 the declaration is set apart without them and the
// bare name stays in the line, so "var a = f ()" leaves "var a" in the collector and an assignment
// to a in its old place, evaluated when that place is reached.
void ActionScriptWriter::WriteVariable(CCollectionUnit& tokens, int32_t& k, CCodeString& line,
                                       const WriteSwitches& sw) {
    CDefineVariable* declaration = static_cast<CDefineVariable*>(tokens.At(k));
    ++k;
    CString type = TypeNameForMode(declaration->typeName.data, mode_);
    if (export_ && type.length > 0) CheckClass(export_, mode_, type.data, ctx_);
    // After the check, so that the "*" of an untyped variable is not looked up as a class.
    if (sw.as3 && type.length == 0) type = "*";
    int32_t bits = declaration->scopeBits;
    const char* name = declaration->variableName.data;
    auto appendNameAndType = [&](CString& text) {
        text += name;
        if (type.length > 0) {
            text += ":";
            text += type.data;
        }
    };

    if (bits & kScopeGlobal) {
        CCodeString text = NewText();
        // "global" is a word of the program's own language; ActionScript 3 source for the outside
        // compiler must not contain it.
        if (!sw.explicitPublic) text += "global ";
        text += "var ";
        appendNameAndType(text);
        if (declaration->hasInitialValue == 2) WriteRest(tokens, k, text);
        if (parts_) {
            text += ";\n";
            parts_->globalDeclarations.Add(text.data);
        } else {
            // Without a collector the declaration stays where it stands.
            line += text.data;
        }
        if (declaration->hasInitialValue == 1) {
            line.AppendTokenSpace(-1, -1);
            line += name;
        }
        return;
    }
    // The declaration stays in place here and k stands right after it, so WriteList writes the
    // initial value with the ordinary expression tokens.
    if (sw.inFunction || sw.inClass || (bits & kScopeLocal) || !sw.variablesApart) {
        line.AppendTokenSpace(-1, -1);
        // Only a direct member of a class may get the added "public"; on a variable inside a
        // function an access word would not compile.
        if (!sw.inClass || sw.inFunction) {
            if ((bits & kScopeLocal) && !sw.explicitPublic) line += "local ";
            AppendScopeWords(line, bits, false);
        } else {
            AppendScopeWords(line, bits, sw.explicitPublic);
        }
        line += "var ";
        appendNameAndType(line);
        return;
    }
    CCodeString text = NewText();
    // The declaration becomes a guarded assignment: score with the value 0 gives "if
    // (!hasOwnProperty ("score")) score = 0;". Running the text again then leaves a variable that
    // already exists with the value it has.
    if (sw.guardedVariables) {
        text += "if (!hasOwnProperty (";
        AppendQuoted(text, name);
        text += ")) ";
        text += name;
    } else {
        text += sw.explicitPublic ? "public var " : "var ";
        appendNameAndType(text);
    }
    if (declaration->hasInitialValue == 2) WriteRest(tokens, k, text);
    text += ";\n";
    // variablesApart can be on only with a collector, so the text has somewhere to go.
    if (parts_) parts_->variableDeclarations.Add(text.data);
    if (declaration->hasInitialValue == 1) {
        line.AppendTokenSpace(-1, -1);
        line += name;
    }
}

// The built-ins that are functions of a player package in ActionScript 3.
bool IsPackageFunction(const char* name) {
    static const char* const kNames[] = {"getTimer", "fscommand", "sendToURL", "navigateToURL", "describeType",
                                         "getDefinitionByName", "getQualifiedClassName"};
    for (const char* n : kNames)
        if (!strcmp(n, name)) return true;
    return false;
}

// random(n) becomes Math.floor (Math.random () * (n)): the call (renamed by the caller) gets
// "Math.random () * (" after its opening bracket and ")" before its closing one.
void RewriteRandomCall(CCollectionUnit& tokens, int32_t index) {
    // random (5) ends up as Math.floor (Math.random () * (5)). The three tokens are inserted at
    // the same place in reverse order, each pushing the earlier ones to the right. The inner
    // brackets keep an argument such as a + b together under the multiplication.
    int32_t j = index + 1;
    if (j >= tokens.Count() || !IsOpening(tokens.At(j))) return;
    tokens.InsertAt(j + 1, NewBracket('('));
    tokens.InsertAt(j + 1, NewOperatorUnitById(3));
    tokens.InsertAt(j + 1, NewExpressionUnit(kTokenName, -1, 0, "Math.random ()"));
    int32_t depth = 1;
    // Starts behind the opening bracket and the three inserted tokens, at the argument. The
    // inserted "(" is not counted, so depth 0 is reached at the call's own closing bracket, and
    // the new ")" goes before it.
    for (j += 4; j < tokens.Count(); ++j) {
        CUnit* t = tokens.At(j);
        if (IsOpening(t)) {
            ++depth;
        } else if (IsClosing(t) && --depth == 0) {
            tokens.InsertAt(j, NewBracket(')'));
            return;
        }
    }
}

// The built-in rewrites of ActionScript 3.
void RewriteBuiltin(CCodeString& out, CCollectionUnit& tokens, int32_t index, CExpressionUnit* call,
                    CScriptExport* exportObject, int32_t mode, CScriptContext* ctx, bool& writeName) {
    // This pointer leads into call->name, so it must not be read again once call->name has been
    // assigned; the branches assign last what they compare first.
    const char* name = call->name.data;
    if (!strcmp(name, "SIN") || !strcmp(name, "COS") || !strcmp(name, "TAN")) {
        call->name = !strcmp(name, "SIN") ? "Math.sin" : !strcmp(name, "COS") ? "Math.cos" : "Math.tan";
        RewriteArgumentToRadians(tokens, index);
    } else if (!strcmp(name, "ATAN2")) {
        out.AppendTokenSpace(-1, -1);
        // Written straight to the output because it has to stand before the name. It is closed by
        // the call's old ")", as RewriteResultToDegrees puts another one before the factor:
        // (Math.atan2 (y, x) * 57.295779513).
        out += "(";
        call->name = "Math.atan2";
        RewriteResultToDegrees(tokens, index);
    } else if (!strcmp(name, "RGB")) {
        RewriteRgbCall(tokens, index);
        // The rewritten brackets are the whole value, so no function name goes before them.
        writeName = false;
    } else if (!strcmp(name, "getURL")) {
        call->name = "navigateToURL";
        WrapUrlRequestArgument(tokens, index);
        MoveUrlMethodIntoRequest(tokens, index);
        // The rewritten call names both the function and the request class, so both are checked,
        // not the old getURL.
        CheckClass(exportObject, mode, "navigateToURL", ctx);
        CheckClass(exportObject, mode, "URLRequest", ctx);
    } else if (!strcmp(name, "random")) {
        call->name = "Math.floor";
        RewriteRandomCall(tokens, index);
    } else if (!strcmp(name, "stopAllSound")) {
        call->name = "SoundMixer.stopAll";
        CheckClass(exportObject, mode, "SoundMixer", ctx);
    } else if (IsPackageFunction(name)) {
        // A function of a player package: its import.
        CheckClass(exportObject, mode, name, ctx);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CExportScriptParts::CExportScriptParts(int32_t partsFlags) : flags(partsFlags), baseClass("Object") {
    constructorFunction = nullptr;
}

CExportScriptParts::~CExportScriptParts() {
    if (constructorFunction) ReleaseReference(constructorFunction);
}

// A null list means the script's own statements. Each call makes a new writer, so no class name is
// carried over from an earlier one.
bool CActionScript::WriteActionScript(CScriptUnit* list, CCodeString& out, int32_t exportMode, CObject* thisObject,
                                      CScriptExport* exportObject, CExportScriptParts* parts, int32_t writerFlags,
                                      CScriptContext* ctx) {
    ActionScriptWriter writer(this, exportMode, thisObject, exportObject, parts, ctx);
    return writer.WriteList(list ? list : &Runtime().statements, out, writerFlags);
}

// Starts from thisObject, or from the exported object when there is none. An element token is
// searched by name, any other kind is followed as a path.
CObject* CScriptExport::FindReferencedElement(CObject* thisObject, int32_t kind, const char* name) {
    CObject* from = thisObject ? thisObject : ExportObject();
    if (!from || !name) return nullptr;
    if (kind == kTokenElement) return from->FindUniqueElement(name, "element", "Element", nullptr);
    return from->FindByPath(name);
}

// Answers whether the source compiled; when it did not, nothing is added to the output. The extra
// defines have to be in place before the compile, and the object pushed on the context is popped
// under the same condition that pushed it.
bool TranslateScriptText(CCodeString& out, const char* source, int32_t exportMode, CObject* thisObject,
                         CScriptExport* exportObject, CExportScriptParts* parts, int32_t writerFlags) {
    if (!thisObject && exportObject) thisObject = exportObject->ExportObject();
    CScriptContext ctx;
    if (thisObject) ctx.PushObject(thisObject);
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->InitFromText(source, thisObject);
    if (parts) script->Runtime().extraDefines = parts->defines;
    bool ok = EngineCompile(script, exportMode, &ctx);
    if (ok) script->WriteActionScript(&script->Runtime().statements, out, exportMode, thisObject, exportObject, parts,
                                      writerFlags, &ctx);
    if (thisObject) {
        ctx.PopObject();
        script->RemoveReferrer(thisObject);
    }
    ReleaseReference(script);
    return ok;
}

namespace {

// A value, a name or a scope word; glued to a unary operator before it.
void WriteOperandToken(CCodeString& out, CCollectionUnit& tokens, int32_t at, CUnit* token) {
    CUnit* previous = at > 0 ? tokens.At(at - 1) : nullptr;
    bool glued = IsOperatorToken(previous, 10) || IsOperatorToken(previous, 30) || IsOperatorToken(previous, 1);
    // Operator 7 may stand between two operands or before one. It counts as unary when it is the
    // statement's first token, where at is 1, or when the token before it lets a unary operator
    // follow; only then is the operand written without a space.
    if (IsOperatorToken(previous, 7)) glued = at < 2 || UnaryMayFollow(tokens.At(at - 2));
    if (!glued) out.AppendTokenSpace(-1, -1);
    if (token->unitKind == CUnit::kUnitKindNumber) AppendNumberLiteral(out, static_cast<CNumberUnit*>(token)->value);
    else out += token->AsLiteral();
}

// A method call on a value. For ActionScript 3 some methods become properties or other methods.
void WriteMethodCallToken(CCodeString& out, CCollectionUnit& tokens, int32_t& index, CUnit* token,
                          CScriptExport* exportObject, int32_t exportMode, CScriptContext* ctx) {
    // A copy, since RenameAs3Words changes the text and the token has to keep its name.
    std::string name = ExpressionName(token);
    if (!IsAs3Mode(exportMode)) {
        out += ".";
        out += name.c_str();
        out += " ";
        return;
    }
    CheckClass(exportObject, exportMode, name.c_str(), ctx);
    RenameAs3Words(name);
    // The caller has already moved index past this token, so the call itself is at index - 1 and
    // its opening bracket, if any, at index.
    int32_t at = index - 1;
    // Mouse.show () and Mouse.hide () are real methods of the player and stay calls; on any other
    // value they become the visible property.
    bool afterMouse = at > 0 && IsExpressionToken(tokens.At(at - 1), kTokenClassName) &&
                      !strcmp(ExpressionName(tokens.At(at - 1)), "Mouse");
    bool bracketsFollow =
        index + 1 < tokens.Count() && IsOpening(tokens.At(index)) && IsClosing(tokens.At(index + 1));
    if (afterMouse) {
        out += ".";
        out += name.c_str();
        out += " ";
    } else if (name == "show" || name == "hide") {
        out += name == "show" ? ".visible = true" : ".visible = false";
        // An assignment takes no brackets: "a.hide ()" becomes "a.visible = false", and the empty
        // pair is stepped over. Brackets that hold something are left to be written.
        if (bracketsFollow) index += 2;
    } else if (name == "setMask") {
        // The argument's brackets stay and merely group the assigned value: "a.setMask (b)"
        // becomes "a.mask = (b)".
        out += ".mask = ";
    } else if (name == "findValue") {
        out += ".indexOf ";
    } else if (name == "findLastValue") {
        out += ".lastIndexOf ";
    } else {
        out += ".";
        out += name.c_str();
        out += " ";
    }
}

// A built-in function; for ActionScript 3 the ones without a counterpart are rewritten.
void WriteBuiltinCallToken(CCodeString& out, CCollectionUnit& tokens, int32_t index, CExpressionUnit* call,
                           CScriptExport* exportObject, int32_t exportMode, CScriptContext* ctx) {
    bool writeName = true;
    if (IsAs3Mode(exportMode)) {
        if (call->name == "pollObject") {
            out.AppendTokenSpace(-1, -1);
            out += "poll_objects.push ";
            return;
        }
        if (call->name == "pollRemove") {
            out.AppendTokenSpace(-1, -1);
            out += "poll_objects.removeValue ";
            // push belongs to the player's Array, but removeValue is one of the program's own
            // Array methods, so its use has to be checked in as well.
            CheckClass(exportObject, exportMode, "removeValue", ctx);
            return;
        }
        // The rewrites expect the position of the call itself, which index has already passed.
        RewriteBuiltin(out, tokens, index - 1, call, exportObject, exportMode, ctx, writeName);
    }
    if (writeName) {
        out.AppendTokenSpace(-1, -1);
        out += call->name.data;
        out += " ";
    }
}

void WriteNewToken(CCodeString& out, CUnit* token, CScriptExport* exportObject, int32_t exportMode,
                   CScriptContext* ctx) {
    out.AppendTokenSpace(-1, -1);
    const char* name = ExpressionName(token);
    if (exportObject) {
        const char* replacement =
            ChecksClasses(exportMode) ? exportObject->CheckAs3ClassAvailable(exportMode, name, ctx) : nullptr;
        if (replacement) name = replacement;
    }
    out += "new ";
    out += name;
}

// An element by name or path: for ActionScript 3 the element's export name, else the call as written.
void WriteElementToken(CCodeString& out, int32_t kind, CUnit* token, CObject* thisObject,
                       CScriptExport* exportObject, int32_t exportMode) {
    out.AppendTokenSpace(-1, -1);
    const char* name = ExpressionName(token);
    if (IsAs3Mode(exportMode)) {
        CObject* found = exportObject ? exportObject->FindReferencedElement(thisObject, kind, name) : nullptr;
        // A script element has no export name of its own here; the sprite object it answers with
        // is named instead. A name that leads nowhere is written as "unknown".
        if (found && found->IsA(kTypeScriptElement)) found = found->GetSpriteObject();
        out += "_elements.";
        out += found ? exportObject->ElementExportName(found) : "unknown";
    } else {
        out += kind == kTokenElement ? "element " : "link ";
        out += " (";
        AppendQuoted(out, name);
        out += ")";
    }
}

}  // namespace

// Writes one token and moves index past it. Some kinds reach further: a method call may step over
// an empty bracket pair, and a built-in may insert tokens behind itself that the following calls
// then write. The answer is always true, and a kind without a case writes nothing.
bool WriteExpressionToken(CCodeString& out, CCollectionUnit& tokens, int32_t& index, CObject* thisObject,
                          CScriptExport* exportObject, int32_t exportMode, CScriptContext* ctx) {
    CUnit* token = tokens.At(index);
    bool as3 = IsAs3Mode(exportMode);
    int32_t kind = KindOf(token);
    // Done before the dispatch, so the helpers below see index already on the next token.
    ++index;
    if (IsOperatorToken(token)) {
        COperatorUnit* op = static_cast<COperatorUnit*>(token);
        out.AppendTokenSpace(kTokenOperator, op->id);
        out += op->AsText(ctx);
        return true;
    }
    switch (kind) {
        case 10:
            out.AppendTokenSpace(-1, -1);
            out += "null";
            return true;
        case kTokenName:
            // Only the source for the outside compiler needs the quotes; in the other modes the
            // key goes on to the ordinary name handling below.
            if ((exportMode & kExportFlash9Source) && IsQuotedAs3Key(tokens, index, ExpressionName(token))) {
                out.AppendTokenSpace(-1, -1);
                AppendQuoted(out, ExpressionName(token));
                return true;
            }
            [[fallthrough]];
        case kTokenClassName:
            if (as3) CheckClass(exportObject, exportMode, ExpressionName(token), ctx);
            [[fallthrough]];
        case 3: case 4: case 5: case 6: case 7: case 11: case 196:
        case kTokenSuperConstructor: case kTokenThis: case kTokenParent: case kTokenGlobalName:
        case kTokenApplication:
            WriteOperandToken(out, tokens, index - 1, token);
            return true;
        case kTokenBracket:
        case kTokenChar:
        case kTokenComma:
        case kTokenConditional: {
            int32_t c = static_cast<CExpressionUnit*>(token)->character;
            // A conditional's sign always gets a space before it, an opening bracket or brace only
            // where the text before it needs one, and the other characters follow directly.
            if (kind == kTokenConditional) out.AppendSpace();
            else if (c == '(' || c == '{') out.AppendTokenSpace(-1, -1);
            out += static_cast<char>(c);
            return true;
        }
        case kTokenCallBracket:
            out.AppendTokenSpace(-1, -1);
            out += "(";
            return true;
        case kTokenMember: {
            std::string name = ExpressionName(token);
            if (as3) RenameAs3Words(name);
            out += ".";
            out += name.c_str();
            return true;
        }
        case kTokenAllChildren:
            out += ".*";
            return true;
        case kTokenAttributeAfter:
            out += ".@";
            out += ExpressionName(token);
            return true;
        case kTokenAttribute:
            out += "@";
            out += ExpressionName(token);
            return true;
        case kTokenFilter:
            out += ".(";
            return true;
        case kTokenMethodCall:
            WriteMethodCallToken(out, tokens, index, token, exportObject, exportMode, ctx);
            return true;
        case kTokenFunctionCall:
            if (as3) CheckClass(exportObject, exportMode, ExpressionName(token), ctx);
            out.AppendTokenSpace(-1, -1);
            out += ExpressionName(token);
            out += " ";
            return true;
        case kTokenBuiltinCall:
            WriteBuiltinCallToken(out, tokens, index, static_cast<CExpressionUnit*>(token), exportObject, exportMode,
                                  ctx);
            return true;
        case kTokenSuperMethod:
        case kTokenSuperMember:
            out.AppendTokenSpace(-1, -1);
            out += "super.";
            out += ExpressionName(token);
            return true;
        case kTokenNew:
        case kTokenNewPath:
            WriteNewToken(out, token, exportObject, exportMode, ctx);
            return true;
        case kTokenRoot:
            out.AppendTokenSpace(-1, -1);
            out += as3 ? "_elements.root" : "root";
            return true;
        case kTokenExtends:
            if ((exportMode & kExportFlash9Source) && index < tokens.Count() &&
                !IsStatementToken(tokens.At(index), kStatementFunction))
                out += "extends ";
            return true;
        case kTokenObjectLiteral:
            out.AppendTokenSpace(-1, -1);
            out += "{";
            return true;
        case kTokenArrayLiteral:
            out.AppendTokenSpace(-1, -1);
            out += "[";
            return true;
        case kTokenElement:
        case kTokenLink:
            WriteElementToken(out, kind, token, thisObject, exportObject, exportMode);
            return true;
        default:
            return true;
    }
}

namespace {

// Walks the call that follows index by bracket depth and multiplies at its end: before the bracket
// that closes the call go ")", "*" and the factor. With wrapArgument a "(" goes before the call's
// opening bracket as well, so the factor applies to the argument instead of the result.
void MultiplyAtCallEnd(CCollectionUnit& tokens, int32_t index, double factor, bool wrapArgument) {
    // With the argument wrapped, SIN (30) has its tokens turned into ((30) * 0.0174532925);
    // without it, the ")" and the factor land behind the arguments and the old closing bracket is
    // left for a "(" the caller has written. A call that is never closed gets no factor.
    int32_t depth = 0;
    for (int32_t j = index + 1; j < tokens.Count(); ++j) {
        CUnit* t = tokens.At(j);
        if (IsOpening(t)) {
            if (depth == 0 && wrapArgument) {
                tokens.InsertAt(j, NewBracket('('));
                // Steps back onto the original opening bracket, so that it is counted and the
                // inserted one is not.
                ++j;
            }
            ++depth;
        } else if (IsClosing(t)) {
            if (depth == 1) {
                // Inserted at one place in reverse order: the factor, then the operator, then the
                // bracket, which read as ")", "*", factor.
                tokens.InsertAt(j, NewNumberUnit(factor));
                tokens.InsertAt(j, NewOperatorUnitById(3));
                tokens.InsertAt(j, NewBracket(')'));
                return;
            }
            --depth;
        }
    }
}

}  // namespace

void RewriteArgumentToRadians(CCollectionUnit& tokens, int32_t index) {
    MultiplyAtCallEnd(tokens, index, kDegreesToRadians, true);
}

void RewriteResultToDegrees(CCollectionUnit& tokens, int32_t index) {
    MultiplyAtCallEnd(tokens, index, kRadiansToDegrees, false);
}

// Packs three arguments into one number by replacing the two commas. RGB (r, g, b) becomes ((r
// op32 16) op6 (g op32 8) op6 b), where op32 and op6 are the operators of those ids; the call's
// old closing bracket ends the whole.
void RewriteRgbCall(CCollectionUnit& tokens, int32_t index) {
    int32_t j = index + 1;
    if (j >= tokens.Count() || !IsOpening(tokens.At(j))) return;
    tokens.InsertAt(j, NewBracket('('));
    // From the inserted bracket to the first argument. Both opening brackets are now behind, but
    // depth starts at 1 for the call's own.
    j += 2;
    int32_t depth = 1;
    int32_t commas = 0;
    for (; j < tokens.Count(); ++j) {
        CUnit* t = tokens.At(j);
        if (IsOpening(t)) {
            ++depth;
        } else if (IsClosing(t)) {
            if (depth == 1) return;
            --depth;
        } else if (IsSeparatorToken(t) && depth == 1 && commas < 2) {
            tokens.RemoveAt(j);
            CUnit* inserted[5] = {NewOperatorUnitById(32), NewIntegerUnit(commas == 0 ? 16 : 8), NewBracket(')'),
                                  NewOperatorUnitById(6), commas == 0 ? NewBracket('(') : nullptr};
            // The second comma opens no new bracket, as the last argument is not shifted; the null
            // fifth entry is never inserted.
            int32_t count = commas == 0 ? 5 : 4;
            for (int32_t m = 0; m < count; ++m) tokens.InsertAt(j + m, inserted[m]);
            // Leaves j on the last inserted token and the loop moves on to the next argument, so
            // the inserted brackets do not disturb the depth.
            j += count - 1;
            ++commas;
        }
    }
}

// Default values belong to the last parameters. With 5 parameters and 2 defaults first is 3:
// parameter 3 gets default 0, parameter 4 gets default 1, and parameter 2 or an index of 5 gets
// null. No reference is added for the caller.
CUnit* GetParameterDefault(CFunctionUnit* function, int32_t i) {
    int32_t count = function->parameterNames.Count();
    int32_t optional = function->defaultValues.Count();
    int32_t first = count - optional;
    if (i < first || i - first >= optional) return nullptr;
    return function->defaultValues.At(i - first);
}
