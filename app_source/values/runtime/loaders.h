// MovieClipLoader (364), a plain object of the Flash Player library for loading outside movies and
// images, and the type id of Loader (369), whose display element the element classes define. It loads
// nothing: it keeps one listener and writes fixed progress figures.
#pragma once

#include <cstdint>

#include "object/object.h"

constexpr int32_t kTypeLoader = 369;
constexpr int32_t kTypeMovieClipLoader = 364;

class CMovieClipLoader : public CObject {
public:
    // An instance declares checkPolicyFile and sets listener to null.
    CMovieClipLoader(uint32_t flags, bool instance);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
};
