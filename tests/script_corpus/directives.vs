// Conditions, defines, replacements, includes and unknown directives.
#define FAST
#if FAST
trace("fast is defined")
#else
trace("never")
#endif
#undef FAST
#if FAST
trace("never")
#elif native
trace("native run")
#endif
#if as2
trace("never: not an ActionScript 2 export")
#endif
#define SHOWN
#if !as2 && SHOWN || UNDEFINED_NAME
trace("an expression on the defined names")
#endif
#if SLOW
trace("never")
#if FAST
trace("never, nested")
#endif
#ENDIF
#replace LIMIT 3
for (var i = 0; i < LIMIT; i++) trace("replaced " + i)
#include lib/helpers.inc
trace(helper(included))
#pragma once
trace("after an unknown directive")
