// Passes that prepare, start, restart and stop a run of a tree of objects, switch sprites off, and
// bring derived state and drawing up to date after a change. The object forms pass on to the
// objects of the saved properties, the container forms also to the items.
#pragma once

#include <cstdint>

class CObject;
class CScriptContext;

// Preparation flags and run targets.
constexpr uint32_t kPrepareChildren = 2;
constexpr uint32_t kPrepareNoTiles = 4;
constexpr uint32_t kPrepareLeaveRun = 0x10;
constexpr int32_t kRunTargetPlayer = 1;
constexpr int32_t kRunTargetEditor = 2;
constexpr int32_t kRunTargetAvm1Export = 4;

// Update flags.
constexpr uint32_t kUpdateChange = 1;
constexpr uint32_t kUpdateUndo = 2;
constexpr uint32_t kUpdateChildren = 8;
constexpr uint32_t kUpdateNoRefresh = 0x10;

// The preparation of a display element after its own matrix and filters are rebuilt: the container
// preparation, then its variable name on the parent sprite, then (for the editor's run) its
// initialisation snippets. The element classes make their tile copies around it.
bool PrepareElementRun(CObject* element, uint32_t flags, int32_t target, CScriptContext* ctx);

// Declares the element under its variable name on its parent sprite for the run. The property is
// never saved and is emptied again by the sprite's end of the run, so a later run may declare it
// again. False after "Variable name '%s' is already declared and cannot be used for element '%s'".
bool DeclareElementVariable(CObject* element, CScriptContext* ctx);

// Sets every property flagged 0x20000 back to a copy of the start-state copy's value at the same
// index (without change notification); nothing without a start-state copy.
void RestoreFlaggedProperties(CObject* element, CObject* startState);

// Runs an element's registered code snippets of the event flags for the target; true when there
// were none or they ran. The flash code generation installs the runner; until then there are none.
using ElementSnippetRunner = bool (*)(CObject* element, uint32_t eventFlags, int32_t target, CScriptContext* ctx);
void SetElementSnippetRunner(ElementSnippetRunner runner);
bool RunElementInitSnippets(CObject* element, int32_t target, CScriptContext* ctx);
bool RunElementStartSnippets(CObject* element, int32_t target, CScriptContext* ctx);
