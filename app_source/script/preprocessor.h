// The first two stages of compiling a script source: comments are stripped (strings copied as they
// are, line feeds kept so that line numbers stay right) and the vector-component names such as
// position.x are rewritten to the plain property names the objects declare.
#pragma once

class CString;
class CScriptContext;

// Copies the source into the target without comments and carriage returns. False after reporting
// "Missing end of comment '*/'" or "Missing end quote '\"'".
bool StripCommentsAndStrings(CString& target, const char* source, CScriptContext* context);

// Rewrites every occurrence of a component name (position.x, scale.y, ...) to its property name.
void RewriteComponentNames(CString& text);
