// Interned script names: one lasting copy of every distinct name handed in, so that two names are
// the same exactly when their pointers are. Local frames keep their variable names interned, and
// compiled statements look names up by pointer.
#pragma once

// The lasting copy of the name (null for null). The copies live until the program ends.
const char* InternScriptName(const char* name);
// The lasting copy when the name was interned before, else null (never adds).
const char* FindInternedScriptName(const char* name);
