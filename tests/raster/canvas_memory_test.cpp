// Canvas memory that cannot be had: past the canvases' budget, or refused by the system. The canvas is
// refused with a report, the script stops as at any run-time error, and the program and the canvases
// it holds stay.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "object/model_setup.h"
#include "raster/bitmap_data.h"
#include "support/error_sink.h"
#include "values/runtime/held_program.h"

namespace {

// A program that makes canvases of 1000 x 1000 until one is refused, counting them in "made".
const char kMakeUntilRefused[] =
    "this.kept = new BitmapData(100, 100, false, 0xFF0000)\n"
    "this.list = new Array()\n"
    "for (var i = 0; i < 100; i++) { list.push(new BitmapData(1000, 1000)); this.made = i + 1 }\n"
    "this.after = \"ran on\"\n";

TEST(CanvasMemory, CanvasesPastTheBudgetAreRefusedAndTheScriptStops) {
    EnsureTypeRegistry();
    const int64_t before = CanvasMemoryInUse();
    SetCanvasMemoryBudget(before + (25 << 20));
    std::string errors;
    {
        HeldProgram program;
        errors = program.Run(kMakeUntilRefused);
        const int made = std::stoi(program.Text("made"));
        EXPECT_GE(made, 4);
        EXPECT_LE(made, 6);
        EXPECT_EQ(program.Text("after"), "<none>");
        EXPECT_LE(CanvasMemoryInUse(), before + (25 << 20));
        // What the program made before stays whole.
        auto* kept = static_cast<CBitmapData*>(program.Property("kept"));
        ASSERT_NE(kept->pixels, nullptr);
        EXPECT_EQ(kept->PixelAddress(99, 99)[2], 0xFF);
    }
    // A script error, placed at the statement that asked.
    EXPECT_EQ(errors, "Cannot allocate 4000000 bytes for a bitmap of 1000 x 1000 in 'held' on line 3  "
                      "list.push(new BitmapData(1000, 1000))");
    // Their memory given back, canvases are made again.
    EXPECT_EQ(CanvasMemoryInUse(), before);
    {
        HeldProgram program;
        EXPECT_EQ(program.Run("this.d = new BitmapData(1000, 1000)\n"), "");
    }
    SetCanvasMemoryBudget(0);
}

// In a child process: limits the address space to 200 MB more than it uses, asks for a canvas of
// 8192 x 8191 (268 MB) and ends with 0 when it was refused with its report and the script stopped.
[[noreturn]] void AskForAHugeCanvasUnderALimit() {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (200u << 20);
    const rlimit bound{limit, limit};
    setrlimit(RLIMIT_AS, &bound);
    SetCanvasMemoryBudget(int64_t{1} << 40);
    HeldProgram program;
    const std::string errors = program.Run("this.d = new BitmapData(8192, 8191)\nthis.after = \"ran on\"\n");
    const bool refused =
        errors.rfind("Cannot allocate 268402688 bytes for a bitmap of 8192 x 8191 in 'held' on line 1", 0) == 0 &&
        program.Text("after") == "<none>";
    _exit(refused ? 0 : 1);
}

// The system's refusal is a refusal of the canvas too, not the end of the program: a child process
// whose address space is limited asks for a canvas of 8192 x 8191 (268 MB).
TEST(CanvasMemory, ACanvasTheSystemCannotGiveIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator does not answer a limited address space with null";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers' allocator does not answer a limited address space with null";
#endif
#endif
    EnsureTypeRegistry();
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AskForAHugeCanvasUnderALimit(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
