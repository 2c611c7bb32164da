// The script lexer: one statement text (as cut out by the statement splitter) becomes a list of
// tokens. The lexer already decides much of the grammar: statement words, declarations, calls,
// members, attributes, filters, literals, scope words and typed declarations.
//
// ScanStatement produces plain token records; CActionScript::Tokenize turns them into token units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/code_string.h"

class CScriptContext;
class CString;

// Expression token kinds.
enum : int32_t {
    kTokenName = 51,
    kTokenOperator = 52,
    kTokenBracket = 53,
    kTokenChar = 54,
    kTokenCallBracket = 55,
    kTokenComma = 56,
    kTokenMember = 57,
    kTokenBlock = 59,
    kTokenAllChildren = 60,
    kTokenAttributeAfter = 61,
    kTokenAttribute = 62,
    kTokenFilter = 63,
    kTokenConditional = 64,
    kTokenRest = 65,
    kTokenClassName = 69,
    kTokenDeclaration = 70,
    kTokenMethodCall = 75,
    kTokenFunctionCall = 76,
    kTokenBuiltinCall = 77,
    kTokenSuperMethod = 80,
    kTokenSuperConstructor = 81,
    kTokenSuperMember = 82,
    kTokenThis = 150,
    kTokenNew = 151,
    kTokenNewPath = 152,
    kTokenRoot = 153,
    kTokenParent = 154,
    kTokenGlobalName = 155,
    kTokenExtends = 156,
    kTokenImplements = 157,
    kTokenPlaySound = 160,
    kTokenApplication = 161,
    kTokenObjectLiteral = 165,
    kTokenArrayLiteral = 166,
    kTokenElement = 180,
    kTokenLink = 181,
    kTokenChild = 182,
};

// What a scanned token becomes.
enum class LexTokenClass {
    Expression,  // kind, character, value, name (and name parts)
    Operator,    // id, precedence, operand count
    Statement,   // statement id, word, scope bits, accessor flags
    Declaration, // name, type name, scope bits, initialised flag
    Number,      // number
    Unsigned,    // unsigned value
    String,      // text
    Constant,    // index of the script constant
    Xml,         // the literal's text
    Meta,        // a metadata line
    Block,       // a compiled brace block (block handle)
};

struct LexToken {
    LexTokenClass what = LexTokenClass::Expression;
    int32_t kind = 0;       // expression kind, operator id or statement id
    int32_t character = -1; // expression character or index; operator precedence
    int32_t value = 0;      // expression value; operator operand count; accessor flags
    int32_t scopeBits = 0;
    int32_t initialised = 0;
    std::string name;       // name, word, declared name, text of a string literal or XML literal
    std::string typeName;   // declarations
    std::vector<std::string> nameParts;
    double number = 0;
    uint32_t unsignedValue = 0;
    void* block = nullptr;
    bool IsExpression(int32_t k, int32_t c = -1) const {
        return what == LexTokenClass::Expression && kind == k && (c == -1 || character == c);
    }
};

// Hands out the block unit of a block-marker text; null when the marker is unknown.
using TakeBlockFn = void* (*)(void* owner, const std::string& marker);

// Scans the statement text into tokens (appended to the list). False after a fatal lexical error
// (reported).
bool ScanStatement(const char* text, std::vector<LexToken>& tokens, int32_t exportMode, CScriptContext* context,
                   TakeBlockFn takeBlock = nullptr, void* blockOwner = nullptr);

// Readers; each copies into a 1024-byte buffer.
int ReadTerm(char* buffer, const char* text, CScriptContext* context);
int ReadNumberTerm(char* buffer, const char* text, CScriptContext* context);
int ReadSingleQuoted(char* buffer, const char* text, CScriptContext* context);
int ReadDoubleQuoted(char* buffer, const char* text, CScriptContext* context);
int ReadCode3Text(char* buffer, const char* text, CScriptContext* context);
bool CheckElementCallSyntax(const char* text, const char* functionName, char* buffer, int& position,
                            CScriptContext* context);

bool IsOperatorChar(int c);
bool IsNumberChar(int c);
// The position of the first "]" at or after the position, or the end of the text.
int SkipToCloseBracket(const char* text, int position);

// Shared text functions (NewLine is the generated code's, core/code_string.h).
uint32_t ParseHexColor(const char* text);
const char* TextWithReal(const char* text, double real);
const char* TextWithInt(const char* text, int32_t value);
const char* ConcatText(const char* first, const char* second);

// Removes every marked stretch (bytes 2 to 3, 4 to 5, 6 to 7, both ends included).
void StripMarkers(std::string& text);
// Copies the first length bytes of the text without the marked stretches to out (which may be the
// text itself) and returns the number of bytes written; nothing is terminated.
int CopyWithoutMarkers(const char* text, int length, char* out);
void StripMarkers(CString& text);

// The length of the XML literal that starts at "<", through the ">" of the tag that ends its
// outermost element; -1 after reporting "Bad XML tag", "Too many XML end tags" or "Missing XML end tag".
int FindXmlLiteralEnd(const char* text, CScriptContext* context);
