// Loader (type id 369), a display element, and MovieClipLoader (364), a plain object: the Flash Player
// library's classes for loading outside movies and images. They load nothing: they keep the properties
// scripts read and answer their methods, MovieClipLoader keeping one listener and writing fixed
// progress figures.
#pragma once

#include <cstdint>

#include "object/array.h"
#include "object/object.h"

constexpr int32_t kTypeLoader = 369;
constexpr int32_t kTypeMovieClipLoader = 364;

// Until the element base exists the Loader sits on the container with the element's class chain
// (EventDispatcher, Image).
class CLoader : public CArray {
public:
    // An instance sets "content" (saved, also in run mode) and "contentLoaderInfo" to null.
    CLoader(uint32_t flags, bool instance);
    const CUnitClass& Class() const override;
    // A Loader with the properties and the items copied.
    CUnit* Clone(uint32_t flags) override;
    // Takes any arguments and ignores them.
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
};

class CMovieClipLoader : public CObject {
public:
    // An instance declares checkPolicyFile and sets listener to null.
    CMovieClipLoader(uint32_t flags, bool instance);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
};
