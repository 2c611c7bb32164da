// Frame-change records: what happens to one element when a frame is reached. CFrameKey names its
// target by an object path relative to the record's owner and keeps the element once found; PlayUnit
// (type id 213) starts the target and StopUnit (214) stops it. Both are pooled value units.
#pragma once

#include <cstdint>

#include "core/text_string.h"
#include "object/unit.h"

class CFrameKey : public CUnit {
public:
    int32_t flags = 0;            // bits given by the timeline
    CObject* owner = nullptr;     // the path is resolved from it; not counted
    CString targetPath;

    ~CFrameKey() override;
    // Forgets the element and the path and clears the flags; the owner stays.
    void Reset() override;

    // The record stream: the low byte of the flag word, then the target path.
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;

    // Clears the flag 2, then sets the bits; the new flag word.
    int32_t AddFlags(int32_t bits);
    // Keeps the element (counted) in place of the one kept before.
    virtual void SetElement(CObject* element);
    CObject* CachedElement() const { return element_; }
    // Non-null when the target is known: the record itself once the element is kept, else the path is
    // resolved from the owner and the element found is kept; null when the path names nothing.
    CUnit* GetTarget();
    CObject* GetTargetElement();
    // Stores the element's path relative to the owner in the path form.
    void SetTarget(CObject* element, int32_t form);
    // The flags and the path of the other record; neither the element nor the owner.
    void CopyFrom(const CFrameKey& other);
    // The name, then a blank and the kept element's name when there is one; one buffer, valid until
    // the next call.
    const char* Describe(const char* name) const;

    // Plays the record at a frame; mode bit 1 asks for the effect. Play and Stop do their part.
    virtual int32_t Apply(int32_t mode) { (void)mode; return 0; }
    // Writes the record's SWF actions for an export.
    virtual void WriteSwfActions(void* context) { (void)context; }

private:
    CObject* element_ = nullptr;
};

class CPlayUnit : public CFrameKey {
public:
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    const char* GetName() const override { return Describe("Play"); }
    const char* AsText(CScriptContext*) override { return ""; }
    // Starts the target (CObject::Play).
    int32_t Apply(int32_t mode) override;
    void WriteSwfActions(void* context) override;
};

class CStopUnit : public CFrameKey {
public:
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    const char* GetName() const override { return Describe("Stop"); }
    const char* AsText(CScriptContext*) override { return ""; }
    // Stops the target (CObject::Stop).
    int32_t Apply(int32_t mode) override;
    void WriteSwfActions(void* context) override;
};

// Factories (count 0, no owner, from the pool when one waits there).
CPlayUnit* NewPlayUnit();
CStopUnit* NewStopUnit();

// The SWF writers of an element's play() and stop() actions; the SWF export installs them. Until then
// the records write nothing.
struct CFrameKeySwfWriters {
    void (*writePlay)(CObject* element, void* context);
    void (*writeStop)(CObject* element, void* context);
};
void SetFrameKeySwfWriters(const CFrameKeySwfWriters& writers);
