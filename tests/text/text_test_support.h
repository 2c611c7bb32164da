// Shared pieces of the text tests: held units, outline buffers built by hand, stroke streams as text,
// and running outside programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "object/model_setup.h"
#include "platform/glyph_records.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/stroke_stream.h"
#include "vector/vector_test_support.h"

namespace text_test {

using Text = vector_test::Vector;
using vector_test::Held;

constexpr int32_t kOne = 65536;  // 1.0 in 16.16

// A native outline built contour by contour.
struct OutlineBuffer {
    std::vector<uint8_t> bytes;
    size_t contour = 0;

    void Put(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    OutlineBuffer& Contour(int32_t x, int32_t y) {
        contour = bytes.size();
        CGlyphContourHeader h{sizeof(CGlyphContourHeader), kGlyphContourType, {x, y}};
        Put(&h, sizeof h);
        return *this;
    }
    // Points as x, y pairs in 16.16.
    OutlineBuffer& Curve(uint16_t kind, std::vector<int32_t> xy) {
        CGlyphCurveHeader h{kind, static_cast<uint16_t>(xy.size() / 2)};
        Put(&h, sizeof h);
        Put(xy.data(), xy.size() * sizeof(int32_t));
        uint32_t size = static_cast<uint32_t>(bytes.size() - contour);
        std::memcpy(bytes.data() + contour, &size, sizeof size);
        return *this;
    }
    uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }
};

// The stroke stream as "kind(x,y)" words, points to two decimals.
inline std::string StreamText(CBrush* brush) {
    std::string out;
    char word[64];
    for (int32_t i = 0; i < brush->Count(); i++) {
        CUnit* item = brush->ItemAt(i);
        if (item->IsVector2D()) {
            auto* p = static_cast<CVector2D*>(item);
            std::snprintf(word, sizeof word, "(%.2f,%.2f)", p->x, p->y);
            out += word;
        } else if (item->IsBrushStroke()) {
            if (!out.empty())
                out += ' ';
            out += std::to_string(static_cast<CBrushStroke*>(item)->kind);
        }
    }
    return out;
}

// Runs a shell command and gives its standard output; ok is false when it fails.
inline std::string RunCommand(const std::string& command, bool* ok = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (ok != nullptr)
            *ok = false;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int status = pclose(pipe);
    if (ok != nullptr)
        *ok = status == 0;
    return out;
}

}  // namespace text_test
