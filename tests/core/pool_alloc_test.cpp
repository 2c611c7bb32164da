#include "core/pool_alloc.h"

#include <cstdint>
#include <cstring>

#include "support/test_env.h"

TEST(PoolAlloc, SizeClassesRoundUp) {
    struct Case { int asked; int got; } cases[] = {
        {0, 8}, {-5, 8}, {1, 8}, {8, 8}, {9, 16}, {49, 64}, {4096, 4096}, {4097, 4620},
        {4620, 4620}, {4621, 6144}, {1048576, 1048576}, {1048577, 1048577 + 262144},
    };
    for (auto c : cases) {
        int size = c.asked;
        void* p = PoolAlloc(size, true);
        EXPECT_EQ(size, c.got) << "asked " << c.asked;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << "asked " << c.asked;
        PoolFree(p, size);
    }
}
