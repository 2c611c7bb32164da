// The frame judge: a movie's frame N as our preview draws it beside Ruffle's screenshot of our export
// held at frame N (a Stop among frame N's deferred records). Our side applies the build frames 0 to N
// in order and draws the movie into a stage-sized canvas. Both pictures are compared outside a band
// around the edges of ours:
//   convert ours.png -colorspace Gray -edge 1 -threshold 10% -morphology Dilate Square:2 band.png
//   each picture: band.png -compose Lighten -composite
//   compare -metric AE -fuzz 10%
// Every movie and frame of one judge goes through one browser.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMovie;
class CPaint;

namespace swf_test {

// A painting of one brush, one shape of the stroke kind from (x0, y0) to (x1, y1): an orange fill with a
// blue rounded line 4 pixels wide, or with a gradient mode ("linear", "radial") a blue-to-red gradient
// fill and no line.
CPaint* NewPainting(const char* gradientMode, int32_t kind, double x0, double y0, double x1, double y1);

// Draws the stage as it stands on white into a PNG of width x height pixels.
void DrawStagePng(CMovie* movie, int32_t width, int32_t height, const std::string& png);
// The pixels that differ outside the band of ours (the rule above), or -1 with the complaint in log
// when a command failed.
int64_t CompareOutsideBand(const std::string& ours, const std::string& theirs, std::string& log);
// Whether the pixel at (x, y) of a PNG is within tolerance of (r, g, b) in each channel (26: 10%).
bool PixelNear(const std::string& png, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t tolerance = 26);

// What swf-parser, Royale's swfdump (any "unread data") and yaswfp (apart from the JPEG2 start they
// insist on) say against the movies; empty when all three read every one whole.
std::string SwfReadersComplaints(const std::vector<std::string>& movies);

struct JudgedFrame {
    std::string movie;
    int32_t frame = 0;
    std::string ours;    // PNG of our preview
    std::string theirs;  // Ruffle's screenshot
    int64_t differing = -1;  // pixels outside the band (-1: not compared)
    int64_t pixels = 0;      // the stage's pixels
    // A click on the stage after the screenshot (stage pixels), none when x is negative; what the player
    // said after it is in clickLog.
    int32_t clickX = -1, clickY = -1;
    std::string clickLog;
    // The player's ERROR or WARN text the click waits for (at most 10 s); a fixed wait when empty.
    std::string clickUntilLog;
};

class FrameJudge {
public:
    FrameJudge(int32_t width, int32_t height) : width_(width), height_(height) {}
    // Builds the movie once per judged frame for the export and once for the preview (a movie is
    // changed by being played or walked); a movie built without frames is keyed by the installed
    // recordTimelineState pass. Every frame in frames is judged. With classCode the export
    // runs the driver's class-code steps too (what moves a placed sprite is defined there).
    void Add(const std::string& name, const std::function<CMovie*()>& build, const std::vector<int32_t>& frames,
             bool classCode = false);
    // A movie exported by the caller that traces "held" and stops at the frame; the answer is the path
    // where the caller draws our picture of that frame before Run.
    std::string AddExported(const std::string& name, int32_t frame, const std::string& exported);
    // Runs Ruffle over every export and compares; false with the output when the run failed.
    bool Run(std::string& output);
    const std::vector<JudgedFrame>& Frames() const { return frames_; }
    // Clicks the stage at (x, y) after the screenshot of the frame added last, then waits until the
    // player logs untilLog (when given).
    void ClickLast(int32_t x, int32_t y, const std::string& untilLog = std::string());
    // Ruffle's renderer ("canvas" or "webgl"); its default when empty.
    std::string renderer;
    // Ruffle's device-font renderer ("canvas" draws device text with the browser's fonts); its default when empty.
    std::string deviceFontRenderer;
    // swf-parser (with avm1-parser), Royale's swfdump and yaswfp read every export whole; the
    // complaints, empty when none.
    std::string ReadersComplaints();

private:
    int32_t width_, height_;
    std::vector<JudgedFrame> frames_;
    std::vector<std::string> exports_;
};

}  // namespace swf_test
