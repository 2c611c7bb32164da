// Four small classes that tell a script about its surroundings: Stage (type id 360), an object whose
// size and frame rate are its project's, and the static classes Capabilities (205), ExternalInterface
// (365) and Mouse (314), each one shared unit that the type registry holds as the class itself.
#pragma once

#include <cstdint>

#include "object/object.h"
#include "values/value_units.h"

constexpr int32_t kTypeStage = 360;
constexpr int32_t kTypeCapabilities = 205;
constexpr int32_t kTypeExternalInterface = 365;
constexpr int32_t kTypeMouse = 314;

class CStage : public CObject {
public:
    // An instance declares quality, displayState, scaleMode, align and showMenu.
    CStage(uint32_t flags, bool instance);
    const CUnitClass& Class() const override;
    // A new Stage instance; properties are not copied.
    CUnit* Clone(uint32_t flags) override;
    // With a project: width and stageWidth, height and stageHeight, frameRate from the project.
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    // With a project: frameRate sets the project's rate.
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
};

// The capability table: names with their values, each answered as the stored unit itself.
class CCapabilities : public CSharedUnit {
public:
    const CUnitClass& Class() const override;
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
};

class CExternalInterface : public CSharedUnit {
public:
    const CUnitClass& Class() const override;
    // "available" is false and "objectID" empty.
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
};

class CMouse : public CSharedUnit {
public:
    const CUnitClass& Class() const override;
};

// Fills the capability table once (the screen is measured then); later calls change nothing.
void CreateCapabilities();
// Appends one capability; the table keeps the unit for the whole run.
void AddCapability(const char* name, CUnit* value);
CCapabilities* GetCapabilitiesUnit();
CExternalInterface* GetExternalInterfaceUnit();
CMouse* GetMouseUnit();
