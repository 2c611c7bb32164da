// Redraw and invalidation: dirty rectangles, their merging and rendering, pending jobs and the way a
// change travels to the canvases and windows that show it.
#include <gtest/gtest.h>

#include <vector>

#include "bitmap_test_support.h"
#include "elements/pending_jobs.h"
#include "platform/window.h"
#include "raster/image/bitmap_window.h"

using namespace bitmap_test;

namespace {

// An element that records the clip of every drawing it is asked for.
class RecordingElement : public CImage {
public:
    // It draws nothing itself; a null clip is stored as an all-zero rectangle, so every request
    // adds one entry and the size of clips is the number of drawings asked for.
    RecordingElement() : CImage(1) {}
    bool DrawIntoCanvas(CBitmap*, const CRect* clip, int32_t, int32_t, uint32_t) override {
        clips.push_back(clip != nullptr ? *clip : CRect{0, 0, 0, 0});
        return true;
    }
    std::vector<CRect> clips;
};

// The destructor body runs before the members are destroyed, so jobs still queued for the canvas
// run while the holder keeps it; released first, the canvas could leave a job behind for the next
// test.
struct RecordedCanvas {
    Held canvas{NewSizedBitmap(100, 100, kPixelBgr)};
    RecordingElement* child = new RecordingElement();
    RecordedCanvas() { canvas->AddUnit(child, -1, kItemParent); }
    ~RecordedCanvas() { RunPendingJobs(); }
};

bool Same(const CRect& a, const CRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Redraw, DirtyRectanglesMergeWhenTheyMeetAfterGrowing) {
    struct Case {
        std::vector<CRect> dirty;
        std::vector<CRect> drawn;
    };
    // Each rectangle grows by one pixel on every side before it is compared. In the first case
    // 0..10 and 11..20 become -1..11 and 10..21, which overlap; their union -1..21 grows once more
    // to -2..22 and is cut to the canvas, giving 0..22. In the second, 12..20 becomes 11..21,
    // which only touches 11, so the two stay apart. Rectangles outside the canvas or of zero width
    // draw nothing, and the last case is cut at 100.
    const Case cases[] = {
        {{{0, 0, 10, 10}, {11, 0, 20, 10}}, {{0, 0, 22, 12}}},
        {{{0, 0, 10, 10}, {12, 0, 20, 10}}, {{0, 0, 11, 11}, {11, 0, 21, 11}}},
        {{{200, 200, 210, 210}}, {}},
        {{{5, 5, 5, 9}, {40, 40, 50, 50}}, {{39, 39, 51, 51}}},
        {{{90, 90, 120, 120}}, {{89, 89, 100, 100}}},
    };
    for (const Case& c : cases) {
        RecordedCanvas rc;
        for (const CRect& r : c.dirty) rc.canvas->AddDirtyRect(r, 0);
        rc.canvas->Render(kRenderNoWindows);
        ASSERT_EQ(rc.child->clips.size(), c.drawn.size());
        for (size_t i = 0; i < c.drawn.size(); ++i)
            EXPECT_TRUE(Same(rc.child->clips[i], c.drawn[i]))
                << rc.child->clips[i].left << "," << rc.child->clips[i].top << "," << rc.child->clips[i].right << ","
                << rc.child->clips[i].bottom;
        // Rendering empties the list even when nothing was drawn, as with the rectangle that lies
        // wholly outside the canvas.
        EXPECT_TRUE(rc.canvas->dirtyRects.empty());
    }
}

TEST(Redraw, RequestsQueueOneJobPerCanvas) {
    RecordedCanvas rc;
    EXPECT_EQ(PendingJobCount(), 0);
    rc.canvas->Redraw(true);  // the canvas itself: nothing
    EXPECT_TRUE(rc.canvas->dirtyRects.empty());
    rc.canvas->Redraw(false);
    rc.canvas->InvalidateRect(CRect{1, 1, 2, 2}, false);
    EXPECT_EQ(PendingJobCount(), 1);
    EXPECT_TRUE(IsPendingJob(rc.canvas.get()));
    // Two requests share one job but keep a flag each, in order: 0 from Redraw, 1 from
    // InvalidateRect.
    EXPECT_EQ(rc.canvas->dirtyFlags, (std::vector<uint8_t>{0, 1}));
    RunPendingJobs();
    EXPECT_EQ(PendingJobCount(), 0);
    // The small rectangle lies within the whole-canvas one, so both merge and the child is drawn
    // once.
    EXPECT_EQ(rc.child->clips.size(), 1u);
    // In run mode the rectangles are kept without a job.
    rc.canvas->runMode = 1;
    rc.canvas->Redraw(false);
    EXPECT_EQ(PendingJobCount(), 0);
    EXPECT_EQ(rc.canvas->dirtyRects.size(), 1u);
    rc.canvas->runMode = 0;
    // No job will come for the rectangle left by run mode, so it is rendered here by hand.
    rc.canvas->Render(kRenderNoWindows);
}

TEST(Redraw, AChildsChangeReachesTheParentCanvasAsOneJob) {
    Held parent(NewSizedBitmap(100, 100, kPixelBgr));
    CBitmap* child = NewSizedBitmap(10, 10, kPixelBgr);
    parent->AddUnit(child, -1, kItemParent);
    child->SetPosition(30, 40);
    child->Redraw(false);
    child->InvalidateRect(CRect{2, 2, 4, 4}, false);
    EXPECT_EQ(PendingJobCount(), 1);
    EXPECT_TRUE(IsPendingJob(child));
    RunPendingJobs();
    // Running the child's job renders the child, and that queues the parent; the parent's own job
    // waits for the next run, so a change climbs one level per call.
    EXPECT_EQ(PendingJobCount(), 1);
    EXPECT_TRUE(IsPendingJob(parent.get()));
    ASSERT_FALSE(parent->dirtyRects.empty());
    // The child's area in the parent: its canvas at (30, 40), grown by the merge.
    FillCanvas(child, 200, 100, 50);
    RunPendingJobs();
    // The parent draws the child's pixels as they are when its job runs, so the fill made after
    // queuing shows. Parent pixel (35, 45) is child pixel (5, 5), while x = 29 is just left of the
    // child's edge at 30.
    EXPECT_EQ(ColorAt(parent.get(), 35, 45), (std::vector<int>{200, 100, 50}));
    EXPECT_EQ(ColorAt(parent.get(), 29, 45), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(PendingJobCount(), 0);
    // Changes that do not reach windows do not reach parents either.
    child->Redraw(false);
    child->Render(kRenderNoWindows);
    EXPECT_EQ(PendingJobCount(), 0);
    child->Redraw(false);
    child->Render(kRenderNotParent);
    EXPECT_EQ(PendingJobCount(), 0);
}

TEST(Redraw, RenderWithoutWindowsLeavesTheWindowAlone) {
    ASSERT_TRUE(InitWindowSystem());
    Held surface(NewSizedBitmap(40, 30, kPixelBgra));
    CBitmapWindow window(surface.get(), nullptr);
    ASSERT_TRUE(window.Create("surface", 0, 0, 40, 30));
    // Painting once clears whatever area creation left invalid, so the checks below see only what
    // Render adds.
    UpdateWindowNow(window.Window());
    int32_t l, t, r, b;
    EXPECT_FALSE(GetInvalidArea(window.Window(), &l, &t, &r, &b));
    surface->AddDirtyRect(CRect{3, 4, 5, 6}, 0);
    surface->Render(kRenderNoWindows);
    EXPECT_FALSE(GetInvalidArea(window.Window(), &l, &t, &r, &b));
    surface->AddDirtyRect(CRect{3, 4, 5, 6}, 0);
    surface->Render(0);
    ASSERT_TRUE(GetInvalidArea(window.Window(), &l, &t, &r, &b));
    // The window gets the grown rectangle: 3, 4, 5, 6 becomes 2, 3, 6, 7.
    EXPECT_EQ(l, 2);
    EXPECT_EQ(t, 3);
    EXPECT_EQ(r, 6);
    EXPECT_EQ(b, 7);
    surface->AddDirtyRect(CRect{0, 0, 1, 1}, 0);
    // The area from the previous Render is still waiting here; painting at once has to leave
    // neither that one nor the new one invalid.
    surface->Render(kRenderNow);
    EXPECT_FALSE(GetInvalidArea(window.Window(), &l, &t, &r, &b));
}

TEST(Redraw, BackgroundColourClearsToTransparent) {
    Held canvas(NewSizedBitmap(8, 8, kPixelBgra));
    FillCanvas(canvas.get(), 1, 2, 3);
    canvas->SetBackgroundColorOn(true);
    // Grown by one, the rectangle covers 0..4, so (2, 2) is cleared to alpha 0 with its blue at
    // 255, while (6, 6) lies outside and keeps the opaque fill.
    canvas->AddDirtyRect(CRect{0, 0, 3, 3}, 0);
    canvas->Render(kRenderNoWindows);
    CBitmapData* data = canvas->GetBitmapData();
    EXPECT_EQ(data->PixelAddress(2, 2)[3], 0);
    EXPECT_EQ(data->PixelAddress(2, 2)[0], 255);
    EXPECT_EQ(data->PixelAddress(6, 6)[3], 255);
}

}  // namespace
