/*
 * Turns the change records of one timeline frame into SWF records and AVM1 actions.
 * InstallSwfFrameExport hands the timeline a callback that leads to ExportFrameToSwf, which sends
 * each unit by its type id to a writer. Display records go straight into the frame's list, while
 * actions gather in one shared list that becomes a single DoAction behind them. Actions reach an
 * element through its export name, kept in the export's state. Scripts and scripted handlers go
 * through g_hooks, whose entries must stay callable because they are called without a null test.
 */
#include "swf/frame_export.h"

#include "elements/image.h"
#include "object/array.h"
#include "swf/element_rows.h"
#include "swf/export_names.h"
#include "swf/export_walk.h"
#include "swf/swf_action.h"
#include "swf/swf_export.h"
#include "swf/swf_tags.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/timeline_passes.h"
#include "values/frame_keys.h"

namespace {

// Both defaults do nothing, so a frame can be written before either hook is installed.
CSwfFrameHooks Plain() {
    CSwfFrameHooks hooks{};
    hooks.compileScript = [](CUnit*, CObject*, CSwfRecordList&) { return false; };
    hooks.exportScriptedHandlers = [](CSwfExport&, CObject*, CSwfRecordList&) {};
    return hooks;
}

CSwfFrameHooks g_hooks = Plain();

// What the play and stop writers of the records are handed while a frame is written.
struct FrameContext {
    CSwfExport* ex;
    CSwfRecordList* actions;
};

// Names the element on first use. The state is looked up again after the assignment, and the
// returned pointer refers to the name held there, so it must be used before that name changes.
const char* ExportNameOf(CSwfExport& ex, CObject* element) {
    CSwfElementState& st = ex.State(element);
    if (st.exportName.empty()) AssignExportName(ex, element);
    return ex.State(element).exportName.c_str();
}

bool HasOwnTimeline(CObject* element) { return element->IsMovie() || element->IsAnimateFrames(); }

bool IsWaiting(CObject* element) {
    CMovie* movie = AsMovie(element);
    return movie != nullptr && movie->IsWaitMode();
}

bool IsSprite(CObject* element) {
    CImage* image = element->IsElementKind() ? AsImage(element) : nullptr;
    return image != nullptr && image->IsSprite();
}

}  // namespace

// A null entry keeps the hook already installed, so the two can be set by separate calls and
// neither ever becomes null.
void SetSwfFrameHooks(const CSwfFrameHooks& hooks) {
    if (hooks.compileScript != nullptr) g_hooks.compileScript = hooks.compileScript;
    if (hooks.exportScriptedHandlers != nullptr) g_hooks.exportScriptedHandlers = hooks.exportScriptedHandlers;
}

void ResetSwfFrameHooks() { g_hooks = Plain(); }

// CallMethod reads the stack from the top: method name, object, argument count. Hence the count 0
// is pushed first, and GetVariable turns the name into the object before the method name follows.
// The last action pops the return value, which would otherwise stay on the stack.
void AppendElementPlayActions(CSwfExport& ex, CSwfRecordList& actions, CObject* element, bool play) {
    if (!HasOwnTimeline(element)) return;
    actions.Add(MakeSwfActionPushInteger(0));
    actions.Add(MakeSwfActionPushString(ExportNameOf(ex, element)));
    actions.Add(MakeSwfAction(0x1C));
    actions.Add(MakeSwfActionPushString(play ? "play" : "stop"));
    actions.Add(MakeSwfAction(0x52));
    actions.Add(MakeSwfAction(0x17));
}

void AppendElementGotoActions(CSwfExport& ex, CSwfRecordList& actions, CObject* element, bool play) {
    if (!HasOwnTimeline(element) || element->IsClassName("Video")) return;
    // The first 1 is the frame to go to, the second the argument count that CallMethod takes off
    // before it.
    actions.Add(MakeSwfActionPushInteger(1));
    actions.Add(MakeSwfActionPushInteger(1));
    actions.Add(MakeSwfActionPushString(ExportNameOf(ex, element)));
    actions.Add(MakeSwfAction(0x1C));
    actions.Add(MakeSwfActionPushString(play ? "gotoAndPlay" : "gotoAndStop"));
    actions.Add(MakeSwfAction(0x52));
    actions.Add(MakeSwfAction(0x17));
}

// Makes no test of its own; the callers here check IsSprite first.
void AppendElementVisibleActions(CSwfExport& ex, CSwfRecordList& actions, CObject* element, bool visible) {
    actions.Add(MakeSwfActionPushString(ExportNameOf(ex, element)));
    actions.Add(MakeSwfActionPushInteger(7));
    actions.Add(MakeSwfActionPushInteger(visible ? 1 : 0));
    actions.Add(MakeSwfAction(0x23));
}

void ExportPlaceUnitToSwf(CUnit* unit, CSwfExport& ex, CSwfRecordList& records, CSwfRecordList& actions) {
    auto* record = static_cast<CPlaceUnit*>(unit);
    CObject* target = record->GetTargetElement();
    if (target == nullptr) return;
    CImage* image = target->IsElementKind() ? AsImage(target) : nullptr;
    // A target that is no image has no values to apply; it is placed as it stands, and only while
    // active.
    if (image == nullptr) {
        if (SwfIsActive(target)) SwfPlaceRecords(ex, target, records, false, false, false);
        return;
    }
    // The morph definitions and the ratio come first, so that the state holds them when the
    // placement below is written.
    if (record->morphSet) {
        ExportSwfMorphDefinitions(ex, image, record, records);
        CSwfElementState& st = ex.State(image);
        st.morphRatio = static_cast<float>(record->morphRatio);
        st.ratioSet = 1;
    }
    // The record's values are put on the image before any placement is written; the three booleans
    // below only tell which groups of values the record set.
    record->ApplyToElement(image);
    const uint8_t* set = record->valueSet;
    bool position = set[kPlaceX] || set[kPlaceY];
    bool transform = set[kPlaceRotation] || set[kPlaceScaleX] || set[kPlaceScaleY] || set[kPlaceSheerX] ||
                     set[kPlaceSheerY];
    bool alpha = set[kPlaceAlpha] != 0;
    int32_t f = record->flags;
    bool sprite = IsSprite(image), timeline = HasOwnTimeline(image);
    bool wrote = true;
    // The flags are tested in order of rank: a record with both show and start is written as a
    // show. Show rewinds the timeline unless the movie waits, while start rewinds only with the
    // restart flag and otherwise plays on.
    if (f & kRecordShow) {
        SwfPlaceRecords(ex, image, records, position, transform, alpha);
        if (sprite) AppendElementVisibleActions(ex, actions, image, true);
        if (timeline && !IsWaiting(image)) AppendElementGotoActions(ex, actions, image, true);
    } else if (f & kRecordStart) {
        SwfPlaceRecords(ex, image, records, position, transform, alpha);
        if (sprite) AppendElementVisibleActions(ex, actions, image, true);
        if (timeline) {
            if (f & kRecordRestart)
                AppendElementGotoActions(ex, actions, image, true);
            else
                AppendElementPlayActions(ex, actions, image, true);
        }
    } else if (f & kRecordHide) {
        // A hidden sprite keeps its place in the display list: it is made invisible and its
        // timeline is parked on frame 1.
        if (sprite) {
            SwfPlaceRecords(ex, image, records, position, transform, alpha);
            AppendElementVisibleActions(ex, actions, image, false);
            if (timeline) AppendElementGotoActions(ex, actions, image, false);
        }
    } else if (f & (kRecordPlaceOnly | kRecordSequence)) {
        SwfPlaceRecords(ex, image, records, position, transform, alpha);
    } else {
        wrote = false;
    }
    if (wrote) g_hooks.exportScriptedHandlers(ex, image, records);
}

void ExportRemoveUnitToSwf(CUnit* unit, CSwfExport& ex, CSwfRecordList& records, CSwfRecordList& actions) {
    auto* record = static_cast<CRemoveUnit*>(unit);
    CObject* target = record->GetTargetElement();
    if (target == nullptr) return;
    // A sprite is hidden and stopped instead of removed, so a later record can show it again by
    // name. The flags are compared as a whole: only a record whose sole flag is kRecordSequence
    // really removes a sprite.
    if (IsSprite(target) && record->flags != kRecordSequence) {
        AppendElementVisibleActions(ex, actions, target, false);
        AppendElementPlayActions(ex, actions, target, false);
    } else {
        SwfRemoveRecords(ex, target, records, 0);
    }
}

void ExportLabelUnitToSwf(CUnit* unit, CSwfRecordList& records, int32_t at) {
    auto* label = static_cast<CLabelUnit*>(unit);
    records.Insert(at, MakeSwfFrameLabel(label->label.data != nullptr ? label->label.data : ""));
}

void ExportFrameToSwf(CFrame* frame, CSwfExport& ex, CSwfRecordList& records) {
    // Owned here until the end of the frame, when it passes to the records or is deleted for want
    // of actions.
    auto* doAction = new CSwfDoAction;
    CSwfRecordList& actions = doAction->actions;
    FrameContext context{&ex, &actions};
    // Labels lead the frame's records, in their order.
    int32_t labelsAt = records.Count();
    // With 5 records already in the list, two labels go to positions 5 and 6, even if placements
    // were added between them.
    CArray* effects = frame->GetEffects();
    for (int32_t i = 0; effects != nullptr && i < effects->Count(); ++i) {
        CUnit* unit = effects->ItemAt(i);
        switch (unit->GetTypeId()) {
            case kTypePlaceUnit: ExportPlaceUnitToSwf(unit, ex, records, actions); break;
            case kTypeRemoveUnit: ExportRemoveUnitToSwf(unit, ex, records, actions); break;
            case kTypeLabelUnit: ExportLabelUnitToSwf(unit, records, labelsAt++); break;
            case kTypeMaskUnit: ExportMaskUnitToSwf(ex, *static_cast<CMaskUnit*>(unit), actions); break;
            case 213:  // PlayUnit
            case 214:  // StopUnit
                // The context lives on this function's stack; the play and stop writers cast it
                // back and must not keep it.
                static_cast<CFrameKey*>(unit)->WriteSwfActions(&context);
                break;
            default: break;
        }
    }
    // Scripts are compiled after the effects, so their actions run after the show, hide and play
    // actions of the same frame.
    CArray* scripts = frame->GetScripts();
    for (int32_t i = 0; scripts != nullptr && i < scripts->Count(); ++i)
        g_hooks.compileScript(scripts->ItemAt(i), frame->GetSpriteObject(), actions);
    if (actions.Count() > 0)
        records.Add(doAction);
    else
        delete doAction;
    // Ownership moves to the record list; clearing keeps releaseSwfRecords from deleting the same
    // records again.
    for (CSwfRecord* r : frame->deferredRecords) records.Add(r);
    frame->deferredRecords.clear();
}

void InstallSwfFrameExport() {
    CTimelinePasses passes{};
    passes.exportFrameToSwf = [](CFrame* frame, CSwfExport* ex, CSwfRecordList* records) {
        if (frame != nullptr && ex != nullptr && records != nullptr) ExportFrameToSwf(frame, *ex, *records);
    };
    passes.releaseSwfRecords = [](std::vector<CSwfRecord*>& list) {
        for (CSwfRecord* r : list) delete r;
        list.clear();
    };
    // A movie that belongs to no export has depth base 0.
    passes.getSwfDepthBase = [](CObject* movie) {
        CSwfExport* ex = SwfExportOf(movie);
        return ex != nullptr ? GetSwfDepthBase(*ex, movie) : 0;
    };
    InstallBaseTimelinePasses(passes);
    CFrameKeySwfWriters writers{};
    writers.writePlay = [](CObject* element, void* context) {
        auto* c = static_cast<FrameContext*>(context);
        if (c != nullptr && element != nullptr) AppendElementPlayActions(*c->ex, *c->actions, element, true);
    };
    writers.writeStop = [](CObject* element, void* context) {
        auto* c = static_cast<FrameContext*>(context);
        if (c != nullptr && element != nullptr) AppendElementPlayActions(*c->ex, *c->actions, element, false);
    };
    SetFrameKeySwfWriters(writers);
}
