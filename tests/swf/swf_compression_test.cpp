// Compressed (CWS) files: the body inflates to the uncompressed file's body, and the compression,
// chosen for speed, stays within half a percent of libdeflate's level 9 on the writer benchmark's movie.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstring>
#include <vector>

#include "bench/swf_movie.h"
#include "core/byte_stream.h"

namespace {

TEST(SwfCompression, CwsBodyIsTheFwsBodyCompressedNearlyAsSmallAsLevelNine) {
    CSwfMovie movie(true);
    swf_bench::BuildMovie(movie, 150);
    CByteStream fws, cws;
    ASSERT_TRUE(movie.WriteToStream(fws, 5, 11000, 8000, 12));
    ASSERT_TRUE(movie.WriteToStream(cws, 8, 11000, 8000, 12));
    ASSERT_GT(fws.length, 8);
    ASSERT_GT(cws.length, 8);
    EXPECT_EQ(std::memcmp(cws.data, "CWS\x08", 4), 0);
    EXPECT_EQ(std::memcmp(cws.data + 4, fws.data + 4, 4), 0);  // the uncompressed length
    const size_t bodyLength = static_cast<size_t>(fws.length - 8);

    std::vector<uint8_t> inflated(bodyLength);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t got = 0;
    EXPECT_EQ(libdeflate_zlib_decompress(d, cws.data + 8, static_cast<size_t>(cws.length - 8), inflated.data(),
                                         inflated.size(), &got),
              LIBDEFLATE_SUCCESS);
    libdeflate_free_decompressor(d);
    ASSERT_EQ(got, bodyLength);
    EXPECT_EQ(std::memcmp(inflated.data(), fws.data + 8, bodyLength), 0);

    libdeflate_compressor* c = libdeflate_alloc_compressor(9);
    std::vector<uint8_t> best(libdeflate_zlib_compress_bound(c, bodyLength));
    const size_t level9 = libdeflate_zlib_compress(c, fws.data + 8, bodyLength, best.data(), best.size());
    libdeflate_free_compressor(c);
    ASSERT_GT(level9, 0u);
    EXPECT_LE(static_cast<double>(cws.length - 8), static_cast<double>(level9) * 1.005);
}

}  // namespace
