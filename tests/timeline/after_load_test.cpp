// The after-load pass of a loaded frame: left out where nothing below the frame works after a load,
// made where something may.
#include <vector>

#include "object/array.h"
#include "object/passes.h"
#include "object/version_convert.h"
#include "raster/image/bitmap.h"
#include "timeline/frame.h"
#include "timeline_support.h"

using namespace timeline_test;

namespace {

std::vector<CObject*> g_reached;

// Notes each time the after-load pass reaches it; its own class claims no work of its own there, so
// it tells whether the pass walked the frame.
class CReachedProbe : public CObject {
public:
    void AfterLoad() override { g_reached.push_back(this); }
};

}  // namespace

TEST(FrameAfterLoad, WalksTheFrameWhereSomethingBelowMayWork) {
    EnsureSetup();
    struct Case {
        const char* what;
        uint32_t version;
        bool bitmapBelow;  // a bitmap (whose AfterLoad builds its matrix) made below the frame
        bool walked;
    };
    const Case kCases[] = {
        {"current file, plain contents", kLastConvertedVersion + 1, false, false},
        {"current file, a bitmap below", kLastConvertedVersion + 1, true, true},
        {"converted file, plain contents", kLastConvertedVersion, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Held<CFrame> frame(AsFrame(CreateObjectByName("Frame", nullptr)));
        ASSERT_NE(frame.get(), nullptr);
        CObject* holder = static_cast<CObject*>(CreateObjectByName("Sprite", nullptr));
        frame->AddUnit(holder, -1, kItemParent);
        if (c.bitmapBelow) {
            CUnit* bitmap = CreateObjectByName("Bitmap", nullptr);
            ASSERT_TRUE(bitmap->IsObject() && bitmap->IsBitmap());
            static_cast<CArray*>(holder)->AddUnit(bitmap, -1, kItemParent);
        }
        CReachedProbe* probe = new CReachedProbe;
        frame->AddUnit(probe, -1, kItemParent);

        CObjectFile file;
        file.trailer[10] = c.version;
        {
            CLoadNumberScope load;
            frame->UpgradeLoaded(file);
            load.BeginAfterLoad();
            g_reached.clear();
            frame->AfterLoad();
            EXPECT_EQ(g_reached.size(), c.walked ? 1u : 0u);
        }
        // The note holds for the pass right after the load alone: a later pass walks the frame.
        g_reached.clear();
        frame->AfterLoad();
        EXPECT_EQ(g_reached, std::vector<CObject*>{probe});
    }
}

TEST(FrameAfterLoad, ALoadThatStopsPartWayLeavesNoNoteBehind) {
    EnsureSetup();
    Held<CFrame> frame(AsFrame(CreateObjectByName("Frame", nullptr)));
    ASSERT_NE(frame.get(), nullptr);
    CReachedProbe* probe = new CReachedProbe;
    frame->AddUnit(probe, -1, kItemParent);
    CObjectFile file;
    file.trailer[10] = kLastConvertedVersion + 1;
    // The frame's record was read, then the load stopped before its after-load pass.
    {
        CLoadNumberScope failed;
        frame->UpgradeLoaded(file);
    }
    // The next passes walk the frame: one of no load, and the one that ends another load.
    g_reached.clear();
    frame->AfterLoad();
    EXPECT_EQ(g_reached, std::vector<CObject*>{probe});
    {
        CLoadNumberScope failed;
        frame->UpgradeLoaded(file);
    }
    {
        CLoadNumberScope other;
        other.BeginAfterLoad();
        g_reached.clear();
        frame->AfterLoad();
        EXPECT_EQ(g_reached, std::vector<CObject*>{probe});
    }
}
