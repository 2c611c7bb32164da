/*
 * Ties the script engine to the unit runtime in one call, by handing over functions that are run
 * later. Each class name gets a factory that builds a blank unit, and XML literals get a maker
 * that parses their text.
 */
#include "script/script_prototypes.h"

#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/compiled_units.h"
#include "script/script_elements.h"
#include "script/token_units.h"
#include "script/xml_filter.h"
#include "values/xml_unit.h"

void RegisterScriptClasses() {
    // Zero and empty arguments make a placeholder unit, with no real kind, id or text yet.
    RegisterClassFactory("ExpressionUnit", [] () -> CUnit* { return NewExpressionUnitOfKind(0); });
    RegisterClassFactory("OperatorUnit", [] () -> CUnit* { return NewOperatorUnitById(0); });
    RegisterClassFactory("CommandUnit", [] () -> CUnit* { return NewCommandUnit(0, "", 0, 0); });
    RegisterClassFactory("Comment", [] () -> CUnit* { return NewCommentUnit(""); });
    RegisterClassFactory("ScriptUnit", [] () -> CUnit* { return NewScriptUnit(); });
    RegisterClassFactory("ActionScript", [] () -> CUnit* { return new CActionScript(0); });
    RegisterClassFactory("ScriptElement", [] () -> CUnit* { return new CScriptElement(0); });
    RegisterClassFactory("ActionsElement", [] () -> CUnit* { return new CActionsElement(0); });
    // XML literals in script source become XML values.
    SetXmlLiteralMaker([](const char* text, CScriptContext* ctx) -> CUnit* {
        // Each call allocates a new CXML and returns the raw pointer; nothing here frees it.
        CXML* xml = new CXML();
        ParseXmlText(xml, text, ctx);
        return xml;
    });
    InstallXmlFilter();
}
