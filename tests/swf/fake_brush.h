// A stand-in for the export copy that the shape outline and the element exporters write into.
#pragma once

#include "swf/shape_outline.h"
#include "swf/swf_record.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"

namespace swf_test {

class FakeExportTarget : public CSwfExportTarget {
public:
    explicit FakeExportTarget(bool resetIds = true) : movie(resetIds) {}
    CSwfMovie* GetSwfMovie() override { return &movie; }
    CSwfMovie movie;
};

}  // namespace swf_test
