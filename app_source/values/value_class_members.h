// What the script-visible value classes declare alike: their common members and the x and y base.
#pragma once

// The class, the copy, and what scripts see: properties and the constructor's arguments.
#define VALUE_CLASS_SCRIPT_MEMBERS                                                                      \
    const CUnitClass& Class() const override;                                                           \
    CUnit* Clone(uint32_t flags) override;                                                              \
    bool HasProperty(const char* name) const override;                                                  \
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;                                 \
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override; \
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override

// The x and y of the two-dimensional values (Vector2D, Point) over the unit class they live as.
template <class Base>
class TPlanarValue : public Base {
public:
    double x = 0;
    double y = 0;

    void Reset() override { x = y = 0; }
};

// Writing the value to a project file and reading it back.
#define VALUE_CLASS_FILE_MEMBERS          \
    bool Save(CObjectFile& file) override; \
    bool Load(CObjectFile& file) override
