// Transforms judged by numpy: random trees of elements with centres, sprites and absolute components,
// and what the program computes for them, checked by a script that computes the same on its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "element_test_support.h"
#include "object/model_setup.h"
#include "support/test_env.h"
#include "support/test_files.h"

using namespace element_test;

namespace {

// Formats one number through a fixed buffer. " %.17g" needs at most 25 characters (space, sign, 17
// digits, point and a five-character exponent), so 64 bytes hold it uncut. A longer format would
// be cut by snprintf.
void Append(std::string& out, const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    out += buffer;
}

// Writes a result line such as "V 3 L 1.5 2 7 8": the element's index in its tree, a letter for
// the kind of result, then the numbers. Seventeen significant digits bring each double back
// exactly when it is read.
void Values(std::string& out, int32_t index, const char* name, std::initializer_list<double> values) {
    out += "V " + std::to_string(index) + " " + name;
    for (double v : values)
        Append(out, " %.17g", v);
    out += "\n";
}

// Writes one random tree (depth up to 8) and the program's values for it.
void WriteTree(std::mt19937& rng, std::string& out) {
    std::uniform_real_distribution<double> unit(0, 1);
    auto between = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    Tree t;
    std::vector<CImage*> all{t.Root()};
    std::vector<int32_t> parents{-1}, depths{0};
    // Gives 1 to 24 elements with the root counted: a draw of 0.99 gives 1 + 23. With n = 1 the
    // loop is skipped and the root stands alone.
    int32_t n = 1 + static_cast<int32_t>(unit(rng) * 24);
    for (int32_t k = 1; k < n; ++k) {
        int32_t p;
        // Draws again until the parent lies above depth 8. This ends because the root, at depth 0,
        // can be drawn in every round.
        do
            p = static_cast<int32_t>(unit(rng) * all.size());
        while (depths[static_cast<size_t>(p)] >= 8);
        // A child is appended after its parent, so a parent's index is smaller than the child's
        // and its E line comes first.
        all.push_back(t.Add(all[static_cast<size_t>(p)], NewBox(-10, -10, 10, 10)));
        parents.push_back(p);
        depths.push_back(depths[static_cast<size_t>(p)] + 1);
    }
    out += "T\n";
    for (size_t i = 0; i < all.size(); ++i) {
        CImage* e = all[i];
        // Some elements keep identity parts, the others get rotation, scale and shear.
        if (unit(rng) < 0.8) {
            e->SetRotation(unit(rng) < 0.7 ? between(-360, 360) : 0);
            // The order in which the two arguments draw is up to the compiler. This does no harm,
            // as the E lines are written from the getters and not from the draws.
            e->SetScale(between(0.3, 2), between(0.3, 2));
            e->SetSheerX(unit(rng) < 0.5 ? between(-0.25, 0.25) : 0);
            e->SetSheerY(unit(rng) < 0.5 ? between(-0.25, 0.25) : 0);
        }
        e->SetPosition(between(-200, 200), between(-200, 200));
        if (unit(rng) < 0.6)
            e->SetCenter(between(-20, 20), between(-20, 20));
        // The range passes both ends of 0 to 1, so alphas outside it are judged too.
        e->SetAlpha(between(-0.2, 1.2));
        e->SetEnableSprite(unit(rng) < 0.25);
        if (unit(rng) < 0.3)
            e->UnpackAbsoluteFlags(static_cast<int32_t>(unit(rng) * 256));
    }
    t.Link();
    for (size_t i = 0; i < all.size(); ++i) {
        CImage* e = all[i];
        // Parent index (-1 for the root), sprite flag and absolute flags, followed by the ten
        // numbers the script starts from.
        out += "E " + std::to_string(parents[i]) + (e->IsSprite() ? " 1 " : " 0 ") + std::to_string(e->PackAbsoluteFlags());
        for (double v : {e->GetX(), e->GetY(), e->GetScaleX(), e->GetScaleY(), e->GetSheerX(), e->GetSheerY(),
                         e->GetRotation(), e->GetCenterX(), e->GetCenterY(), e->NumberAt(kImageAlpha)})
            Append(out, " %.17g", v);
        out += "\n";
    }
    for (size_t i = 0; i < all.size(); ++i) {
        CImage* e = all[i];
        int32_t index = static_cast<int32_t>(i);
        double px = between(-50, 50), py = between(-50, 50), gx, gy;
        e->LocalToGlobal(gx, gy, px, py, true);
        // The input point goes out with the result, so the script can repeat the same conversion.
        Values(out, index, "L", {px, py, gx, gy});
        double qx = between(-500, 500), qy = between(-500, 500), lx, ly;
        e->GlobalToLocal(lx, ly, qx, qy, true);
        Values(out, index, "G", {qx, qy, lx, ly});
        Values(out, index, "A", {e->GetAccumulatedAlpha(), e->GetAccumulatedMinScale(), e->GetAccumulatedRotation(),
                                 e->GetAccumulatedScaleX(), e->GetAccumulatedScaleY(), e->GetAccumulatedSheerX(),
                                 e->GetAccumulatedSheerY()});
        Values(out, index, "P", {e->GetGlobalX(), e->GetGlobalY(), e->GetParentLocalX(), e->GetParentLocalY()});
    }
    // Last: one element made absolute (it changes what its subtree computes).
    int32_t pick = static_cast<int32_t>(unit(rng) * all.size());
    CImage* e = all[static_cast<size_t>(pick)];
    bool answer = e->MakeComponentsAbsolute();
    // The answer as 1 or 0, then the flags and components as they stand after the call. The E line
    // still holds the state before it.
    Values(out, pick, "M", {answer ? 1.0 : 0.0, static_cast<double>(e->PackAbsoluteFlags()), e->GetX(), e->GetY(),
                            e->GetScaleX(), e->GetScaleY(), e->GetSheerX(), e->GetSheerY(), e->GetRotation()});
}

}  // namespace

TEST(ElementTransformsInterop, NumpyAgreesOnAThousandRandomTrees) {
    if (access(kSystemPython, X_OK) != 0)
        GTEST_SKIP() << "no " << kSystemPython;
    EnsureTypeRegistry();
    // One generator with a fixed seed feeds all trees, so a failure repeats. An added or removed
    // draw changes every tree after it.
    std::mt19937 rng(5102);
    std::string text;
    for (int32_t tree = 0; tree < 1000; ++tree)
        WriteTree(rng, text);
    std::string path = TestTempDir() + "/elements_judge/trees.txt";
    PutFile(path, text);
    std::string report;
    int status = RunCommand(std::string(kSystemPython) + " " VORP_FIXTURES_DIR "/elements/transform_judge.py " +
                                ShellQuote(path) + " 2>&1",
                            &report);
    EXPECT_EQ(status, 0) << report;
    // The exit status alone would not show that the script had read all the trees.
    EXPECT_NE(report.find("1000 trees"), std::string::npos) << report;
}
