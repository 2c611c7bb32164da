#include "script/preprocessor.h"

#include <cstring>

#include "core/text_string.h"
#include "object/script_context.h"

namespace {

// The bytes the loop below must look at: a comment's or string's start, line ends and the end.
struct SpecialBytes {
    bool is[256] = {};
    constexpr SpecialBytes() {
        const char bytes[] = {'/', '"', '\r', '\n', '\0'};
        for (char c : bytes) is[static_cast<unsigned char>(c)] = true;
    }
};
constexpr SpecialBytes kSpecialBytes;

// Sets the context's statement to the line that starts at or before pos (leading blanks and tabs
// skipped, up to the line feed).
void SetStatementToLine(CScriptContext* context, const char* source, int pos, int line) {
    if (!context) return;
    int start = pos;
    while (start > 0 && source[start - 1] != '\n') --start;
    while (source[start] == ' ' || source[start] == '\t') ++start;
    CString text;
    int end = start;
    while (source[end] && source[end] != '\n') ++end;
    text.AssignBytes(end - start, source + start);
    text.RemoveCarriageReturns();
    context->SetStatement(text.data, line);
}

}  // namespace

bool StripCommentsAndStrings(CString& target, const char* source, CScriptContext* context) {
    target.Empty();
    if (!source) return true;
    // The text never grows: one block holds it all.
    int sourceLength = static_cast<int>(strlen(source));
    if (sourceLength > 0) {
        target.SetLength(sourceLength);
        target.Truncate(0);
    }
    int line = 0;
    int i = 0;
    while (source[i]) {
        // Bytes that need no look are copied a run at a time.
        int run = i;
        while (!kSpecialBytes.is[static_cast<unsigned char>(source[run])]) ++run;
        if (run > i) {
            target.AppendBytes(run - i, source + i);
            i = run;
            continue;
        }
        char c = source[i];
        if (c == '/' && source[i + 1] == '/') {
            while (source[i] && source[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && source[i + 1] == '*') {
            i += 2;
            int level = 1;
            while (level > 0) {
                if (!source[i]) {
                    if (context) context->SetStatement("", line);
                    ReportScriptError("Missing end of comment '*/'", context);
                    return false;
                }
                if (source[i] == '/' && source[i + 1] == '*') {
                    ++level;
                    i += 2;
                } else if (source[i] == '*' && source[i + 1] == '/') {
                    --level;
                    i += 2;
                } else {
                    if (source[i] == '\n') {
                        target += '\n';
                        ++line;
                    }
                    ++i;
                }
            }
            continue;
        }
        if (c == '"') {
            int start = i;
            int startLine = line;
            target += c;
            ++i;
            for (;;) {
                if (!source[i]) {
                    SetStatementToLine(context, source, start, startLine);
                    ReportScriptError("Missing end quote '\"'", context);
                    return false;
                }
                if (source[i] == '\\' && source[i + 1]) {
                    if (source[i + 1] == '\n') ++line;
                    target.AppendBytes(2, source + i);
                    i += 2;
                    continue;
                }
                if (source[i] == '\r') {
                    ++i;
                    continue;
                }
                if (source[i] == '\n') ++line;
                target += source[i];
                if (source[i++] == '"') break;
            }
            continue;
        }
        if (c == '\r') {
            ++i;
            continue;
        }
        if (c == '\n') ++line;
        target += c;
        ++i;
    }
    return true;
}

void RewriteComponentNames(CString& text) {
    static constexpr const char* kPairs[][2] = {
        {"position.x", "x"},
        {"position.y", "y"},
        {"center.x", "centerX"},
        {"center.y", "centerY"},
        {"scale.x", "_xscale"},
        {"scale.y", "_yscale"},
        {"sheer.x", "_xsheer"},
        {"sheer.y", "_ysheer"},
        {"velocity.x", "velocity_x"},
        {"velocity.y", "velocity_y"},
        {"acceleration.x", "acceleration_x"},
        {"acceleration.y", "acceleration_y"},
        {"relative_acceleration.x", "relative_acceleration_x"},
        {"relative_acceleration.y", "relative_acceleration_y"},
        {"velocity_limit.x", "maximum_velocity_x"},
        {"velocity_limit.y", "maximum_velocity_y"},
        {"scale_rate.x", "scale_rate_x"},
        {"scale_rate.y", "scale_rate_y"},
        {"friction.x", "friction_x"},
        {"friction.y", "friction_y"},
    };
    constexpr int kPairCount = static_cast<int>(sizeof kPairs / sizeof kPairs[0]);
    // The length of each name's word, before its ".x" or ".y".
    struct WordLengths {
        int length[kPairCount] = {};
        constexpr WordLengths() {
            for (int i = 0; i < kPairCount; ++i) {
                int n = 0;
                while (kPairs[i][0][n]) ++n;
                length[i] = n - 2;
            }
        }
    };
    static constexpr WordLengths kWordLengths;
    // Nothing to do unless some ".x" or ".y" ends one of the names: most sources have none, and many
    // have an object's .x that is none of them. Each name is its component's word, the dot and x or y.
    bool component = false;
    for (int dot = text.FindChar('.'); dot >= 0 && !component; dot = text.FindChar('.', dot + 1)) {
        const char axis = text.data[dot + 1];
        if (axis != 'x' && axis != 'y') continue;
        for (int i = 0; i < kPairCount && !component; ++i) {
            const char* name = kPairs[i][0];
            const int word = kWordLengths.length[i];
            // The byte before the dot rules out most names before their words are compared.
            component = name[word + 1] == axis && word <= dot && text.data[dot - 1] == name[word - 1] &&
                        memcmp(text.data + dot - word, name, word) == 0;
        }
    }
    if (!component) return;
    for (int i = kPairCount - 1; i >= 0; --i) {
        if (text.Find(kPairs[i][0]) >= 0) text.Replace(kPairs[i][0], kPairs[i][1], false, false);
    }
}
