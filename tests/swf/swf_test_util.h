// Helpers of the SWF tests: bytes of a record or stream as hex text, and a fixture that checks that
// every record made by a test is gone when it ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "swf/swf_record.h"

namespace swf_test {

// "96 04 00 00 61 62 00": two lower-case digits per byte, one blank between.
inline std::string Hex(const uint8_t* data, int32_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0) out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

inline std::string Hex(const CByteStream& s) { return Hex(s.data, s.length); }

// The record's bytes as hex; the record is destroyed.
inline std::string Written(CSwfRecord* record) {
    CByteStream s;
    record->Write(s);
    s.FlushBits();
    delete record;
    return Hex(s);
}

inline std::vector<uint8_t> Bytes(const CByteStream& s) { return std::vector<uint8_t>(s.data, s.data + s.length); }

// Every test of a suite deriving from this leaves no live record behind.
class SwfTest : public ::testing::Test {
protected:
    void SetUp() override {
        records_ = SwfLiveRecordCount();
        bytes_ = SwfLiveByteCount();
    }
    void TearDown() override {
        EXPECT_EQ(SwfLiveRecordCount(), records_) << "records left alive";
        EXPECT_EQ(SwfLiveByteCount(), bytes_) << "record bytes left alive";
        EXPECT_EQ(SwfLiveRecordCount(), 0);
    }

private:
    int64_t records_ = 0;
    int64_t bytes_ = 0;
};

}  // namespace swf_test
