// The display classes between the element base and the movie clip, mirroring the Flash display
// classes so that scripts and exported class code see the same names (each class's Chain() is its
// descriptor, which a new object takes in one step):
//   CEventDispatcher (250) -> CImage (224) -> CDisplayObject (251) -> CInteractiveObject (252)
//   -> CDisplayObjectContainer (253) -> CSprite (224 again) -> CMovieClip (225).
// Display classes whose own folder is not built yet stand in as plain elements with their class's
// chain (CElementStandIn).
#pragma once

#include "elements/image.h"

class CDisplayObject : public CImage {
public:
    explicit CDisplayObject(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    static const CObjectDescriptor* Chain();

protected:
    CDisplayObject(uint32_t flags, const CObjectDescriptor* chain);
};

class CInteractiveObject : public CDisplayObject {
public:
    explicit CInteractiveObject(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    static const CObjectDescriptor* Chain();

protected:
    CInteractiveObject(uint32_t flags, const CObjectDescriptor* chain);
};

class CDisplayObjectContainer : public CInteractiveObject {
public:
    explicit CDisplayObjectContainer(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    bool IsContainerElement() const override { return true; }
    static const CObjectDescriptor* Chain();

protected:
    CDisplayObjectContainer(uint32_t flags, const CObjectDescriptor* chain);
};

class CSprite : public CDisplayObjectContainer {
public:
    // scriptsLater: the default scripts and the "features" array are left to CompleteLoadedDefaults (a
    // fresh sprite for the loader).
    explicit CSprite(uint32_t flags, bool scriptsLater = false);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    CUnit* CloneForLoad() override;
    const char* GetPropertiesPage() override { return "element_sprite"; }
    // A sprite class is a sprite whatever its "enable_sprite" says.
    bool IsSprite() const override { return true; }
    static const CObjectDescriptor* Chain();

protected:
    CSprite(uint32_t flags, bool scriptsLater, const CObjectDescriptor* chain);
};

class CMovieClip : public CSprite {
public:
    explicit CMovieClip(uint32_t flags, bool scriptsLater = false);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    CUnit* CloneForLoad() override;
    static const CObjectDescriptor* Chain();
};

// An element standing in for a display class of the start-up table whose folder is not built yet:
// the element base with that class's type chain, names and class answers.
class CElementStandIn final : public CImage {
public:
    CElementStandIn(int32_t row, uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;

private:
    int32_t row_;
};

// Registers the element classes with the start-up table (before RegisterPrototypes runs).
void RegisterElementClasses();
