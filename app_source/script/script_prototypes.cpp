#include "script/script_prototypes.h"

#include <cstring>

#include "script/action_script.h"
#include "script/compiled_units.h"
#include "script/token_units.h"

CUnit* MakeScriptPrototype(const char* className) {
    if (!className) return nullptr;
    if (strcmp(className, "ExpressionUnit") == 0) return NewExpressionUnitOfKind(0);
    if (strcmp(className, "OperatorUnit") == 0) return NewOperatorUnitById(0);
    if (strcmp(className, "CommandUnit") == 0) return NewCommandUnit(0, "", 0, 0);
    if (strcmp(className, "Comment") == 0) return NewCommentUnit("");
    if (strcmp(className, "ScriptUnit") == 0) return NewScriptUnit();
    if (strcmp(className, "ActionScript") == 0) return new CActionScript(0);
    return nullptr;
}
