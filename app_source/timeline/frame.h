// CFrame (script class "Frame", type id 230): one frame of a timeline. In a frame-sequence animation
// a frame holds elements shown for its delay; in a movie's build array it holds the frame-change
// records (in its effects) and the scripts of the frame.
#pragma once

#include <cstdint>
#include <vector>

#include "core/vector.h"
#include "object/array.h"

class CActionScript;
class CDelay;
class CPlaceUnit;
class CScriptContext;
class CSwfExport;
class CSwfRecord;
class CSwfRecordList;

constexpr int32_t kTypeFrame = 230;

class CFrame : public CArray {
public:
    explicit CFrame(uint32_t flags);
    // Frees the deferred records still attached.
    ~CFrame() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    // A fresh frame for the loader: its rows' defaults are made on their first read, and those its
    // record did not set right after the record (CompleteLoadedDefaults).
    CUnit* CloneForLoad() override;
    CUnit* MakeDefaultOnRead(int32_t i) override;
    void CompleteLoadedDefaults() override;

    // A number given as the "delay" becomes the delay's length in seconds.
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;

    bool labelFlag = false;   // the export writes the frame's name as a frame label

    CArray* GetEvents() const { return ArrayAt("events"); }
    CArray* GetActions() const { return ArrayAt("actions"); }
    CArray* GetEffects() const { return ArrayAt("effects"); }
    CArray* GetScripts() const { return ArrayAt("scripts"); }
    CDelay* GetDelay() const;

    // Appended at the end; the frame's arrays hold them with the parent flag.
    void AddScript(CUnit* unit);
    void AddEffect(CUnit* unit);
    // A new script of the text appended to the scripts.
    CActionScript* AddScriptText(const char* text);
    // A script of the code of the frame's actions, with "stop();" after them when stop is set; null
    // when there are no actions and no stop.
    CActionScript* MakeActionsScript(uint32_t exportMode, bool stop);
    bool IsEmpty() const;

    void SetDelaySeconds(double x);
    void SetDelayFrames(double n);
    double GetDelaySeconds(double frameRate) const;
    int32_t GetDelayFrames(double frameRate) const;

    // The play-time apply of every record of the effects, in order.
    void ApplyChanges(int32_t flags);
    // The frame's PlaceUnit of the element, or null.
    CPlaceUnit* FindElementChange(CObject* element);
    // The same, made and appended when the frame has none.
    CPlaceUnit* GetElementChange(CObject* element);
    // One frame of a preview: the records apply themselves, then the scripts run with the movie as
    // the current object.
    void Play(CScriptContext* ctx);

    // Writes the frame into an SWF record list: its records' tags, one DoAction of its actions and
    // compiled scripts, then the deferred records (the SWF export installs the writer).
    void ExportToSwf(CSwfExport* exportState, CSwfRecordList* records);
    // SWF records exporters attach to the frame while an export walk runs (owned by the frame until
    // ExportToSwf writes them, after the frame's actions; freed with the frame otherwise).
    std::vector<CSwfRecord*> deferredRecords;
    void AttachDeferredRecord(CSwfRecord* record) { deferredRecords.push_back(record); }

    // The records' paths are resolved from the frame.
    void BindRecords();
    // A loaded frame binds its records.
    bool Load(CObjectFile& file) override;
    // A frame loaded from a file of the current version whose contents hold nothing that works after
    // the load leaves the after-load pass out.
    void UpgradeLoaded(CObjectFile& file) override;
    void AfterLoad() override;

private:
    // The number of the load (LoadInProgress()) whose UpgradeLoaded found that AfterLoad has nothing
    // to do below the frame, 0 for none: only the after-load pass of that load leaves the frame out,
    // and drops the note.
    uint64_t afterLoadPlain_ = 0;
    struct LoadTag {};
    CFrame(uint32_t flags, LoadTag);
    // Stores a loaded record's unit in the frame's own row of that name while the row's default is
    // not made yet, where SetPropertyIndex would store it the same way; the row's index, or -1 with
    // nothing done.
    int32_t TakeLoadedRow(const char* name, CUnit* value, uint32_t setFlags);
    CArray* ArrayAt(const char* name) const;

    // The first PlaceUnit of each element among the effects, by open addressing on the element's
    // address. It is current while the effects array, its items version and the records' bindings
    // version are those it was built at; small effects lists are searched without one.
    struct RecordIndex {
        // Indices into the effects array plus one, a power of two of them; 0 where free. Any change of
        // the array's items makes the index stale, so the indices stay right while it is current.
        CVector slots;
        int32_t shift = 64;
        int32_t used = 0;
        const CArray* effects = nullptr;
        uint64_t itemsVersion = 0;
        uint64_t bindingsVersion = 0;
    };
    RecordIndex recordIndex_;
    bool RecordIndexCurrent(const CArray* effects) const;
    void RebuildRecordIndex(CArray* effects);
    // Adds the record at effects item i under its element unless the element has one already.
    void IndexRecord(int32_t item);
    CPlaceUnit* IndexedRecord(CObject* element) const;
    // FindElementChange in the frame's effects array, found by the caller.
    CPlaceUnit* FindElementChangeIn(CArray* effects, CObject* element);
};

CFrame* AsFrame(CUnit* unit);

// While one lives, a frame whose effects list is still empty makes room for this many records when
// its first PlaceUnit is made: an event's expansion knows how many elements it keys in each frame, so
// the lists do not grow record by record. Scopes nest; the innermost hint holds.
class CFrameRecordsHint {
public:
    explicit CFrameRecordsHint(int32_t records);
    ~CFrameRecordsHint();
    CFrameRecordsHint(const CFrameRecordsHint&) = delete;
    CFrameRecordsHint& operator=(const CFrameRecordsHint&) = delete;

private:
    int32_t saved_;
};

// Writes the code of one action of a frame's actions list (the action classes install it; none by
// default).
using FrameActionCodeWriter = void (*)(CUnit* action, uint32_t exportMode, CString& code);
void SetFrameActionCodeWriter(FrameActionCodeWriter writer);
