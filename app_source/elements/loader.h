// CLoader (script class "Loader", type id 369): the display element of the Flash Player library's
// class for loading outside movies and images. It loads nothing: it keeps the properties scripts
// read ("content", saved also in run mode, and "contentLoaderInfo") and answers its methods with null.
#pragma once

#include <cstdint>

#include "elements/image.h"

class CLoader : public CImage {
public:
    // With instance set, "content" (saved, also in run mode) and "contentLoaderInfo" are set to null.
    CLoader(uint32_t flags, bool instance);
    static const CObjectDescriptor* LoaderChain();
    const CUnitClass& Class() const override;
    // A Loader with the element's properties, children and element fields copied.
    CUnit* Clone(uint32_t flags) override;
};
