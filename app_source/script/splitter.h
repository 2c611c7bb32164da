// The statement splitter: walks a comment-free script source once, counting lines, evaluating the
// preprocessor directives, cutting the text into statements and compiling brace blocks into nested
// statement lists that stand in their statement's text as block markers. Every finished statement
// goes to the target, which compiles it into the list it names.
#pragma once

#include <cstdint>

class CString;
class CScriptContext;

// What the splitter hands its work to. Lists are opaque to the splitter.
class CSplitterTarget {
public:
    virtual ~CSplitterTarget() = default;
    virtual CScriptContext* Context() = 0;
    // A new, empty statement list for a brace block.
    virtual void* NewStatementList() = 0;
    // Stores the list and returns the marker text that stands for it in a statement text.
    virtual const char* AddBlockMarker(void* list) = 0;
    virtual int32_t StatementCount(void* list) = 0;
    // Tokenizes, checks and appends one statement; end text ";" (a lasting text) or null.
    virtual bool CompileStatement(void* list, const char* text, int32_t line, int32_t depth, const char* endText) = 0;
    // The passes over the statements a splitter run added (hoisting, scope marks).
    virtual void FinishStatementList(void* list, int32_t first, bool classBody) = 0;
    // Sets the script's compiled flag.
    virtual void MarkCompiled() = 0;
    // The define object: names defined (true) or undefined (false), and conditions evaluated on it.
    virtual void SetDefine(const char* name, bool value) = 0;
    virtual bool EvaluateCondition(const char* text) = 0;
    // Reads an included file as text (the target makes the name absolute where it should); false
    // when it cannot be read (the file layer has reported it). The name actually read goes to path.
    virtual bool ReadIncludeFile(const char* name, CString& text, CString& path) = 0;
};

// Splits the text from the cursor into the list. See CStatementSplitter::Split.
class CStatementSplitter {
public:
    CStatementSplitter(CSplitterTarget& target, int32_t exportMode, int32_t flags2);

    // Splits the whole text into the list at depth 0 with the line counter starting at line.
    bool SplitSource(void* list, const char* text, int32_t& line);

    static constexpr int kMaxIncludeDepth = 16;
    // Blocks and statement bodies nest at most this deep (as brackets do within a statement).
    static constexpr int kMaxNesting = 256;

private:
    bool Split(void* list, const char* text, int& pos, int32_t& line, int32_t depth, bool single, bool classBody,
               bool included);

    CSplitterTarget& target_;
    int32_t exportMode_;
    int32_t flags2_;
    int32_t errorsAtStart_;
    bool fatal_ = false;      // a failure that ends every level of the splitter at once
    int includeDepth_ = 0;
    class CStringList* openFiles_ = nullptr;
    friend class SplitRun;
};
