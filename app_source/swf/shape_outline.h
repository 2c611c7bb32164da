// The outline of one vector shape: path commands in pixels with the brush they are drawn with, turned
// into a DefineShape3 (line style, solid, gradient or bitmap fill, shape records) or into SVG path data.
// A second path with a second brush can be kept for the end shape of a morph.
//
// Command kinds: 1 move; 2 first point after a move (a contour's start); 3 line to; 4 curve end point,
// always followed by 5, the curve's control point.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry.h"
#include "core/text_string.h"
#include "core/vector.h"
#include "object/object.h"
#include "swf/swf_fields.h"
#include "swf/swf_font.h"

class CSwfMovie;
class CSwfGradientFill;

// What an export hands the element exporters: the movie being built, the project whose settings
// apply, the depth counter, the placements the exporters record (flags: 2 shadow copy, 4 a painting's
// rendered bitmap, 8 a fill region, 0x100 the position counts; position in pixels) and the bitmap
// characters already defined for linked files. The export walk's CSwfExport keeps all of it.
class CSwfExportTarget {
public:
    virtual ~CSwfExportTarget() = default;
    virtual CSwfMovie* GetSwfMovie() = 0;
    // The project being exported ("compression_quality", "swf_quality", "background_color"), or null.
    virtual CObject* GetSwfProject() = 0;
    // The depth counter, then incremented.
    virtual int32_t NextSwfDepth() = 0;
    virtual void AddSwfPlacement(CObject* element, int32_t characterId, int32_t depth, uint32_t flags, int32_t x,
                                 int32_t y) = 0;
    // The bitmap character defined in this export for a linked file, -1 when none.
    virtual int32_t FindSwfBitmapCharacter(const char* fileName) = 0;
    virtual void RegisterSwfBitmapCharacter(const char* fileName, int32_t characterId) = 0;

    // The font records the export's texts share, for the length of the export.
    CSwfFontLists swfFonts;
};

// What the outline needs of its brush: line and fill settings cached by PrepareForPaint, the stroke
// margin, and the makers of bitmap and gradient fills.
class CShapeBrush {
public:
    virtual ~CShapeBrush() = default;
    // A copy the outline keeps, and the end of that copy.
    virtual CShapeBrush* Clone() = 0;
    virtual void Release() = 0;
    // Caches the settings for painting (the paint's own brush when forPaint is set).
    virtual void PrepareForPaint(CObject* paint, bool forPaint) = 0;
    // Half the line width plus the soft width, widened for corners; 0 without a line.
    virtual double StrokeMargin() = 0;
    virtual bool DrawsLine() = 0;
    virtual double HalfLineWidth() = 0;  // pixels
    virtual double SoftWidth() = 0;      // pixels
    virtual CSwfRgba LineColour() = 0;
    virtual double LineAlpha() = 0;  // 0..1
    virtual bool FillsWithColour() = 0;
    virtual CSwfRgba FillColour() = 0;
    virtual double FillAlpha() = 0;
    // Defines the fill bitmap once in the target's movie: its character id, or 0 without a usable bitmap.
    virtual int32_t ExportSwfBitmap(CSwfExportTarget& target) = 0;
    // The gradient fill for shape bounds in twips, or null without a usable gradient.
    virtual CSwfGradientFill* ExportSwfGradient(const CRect& bounds) = 0;
};

class CShapeOutline : public CObject {
public:
    explicit CShapeOutline(CShapeBrush* brush);
    ~CShapeOutline() override;

    void SetFlags(bool lineFirstFlag, bool fillFirstFlag) {
        lineFirst = lineFirstFlag;
        fillFirst = fillFirstFlag;
    }
    // From now on the commands go to the second path.
    void SetSource(CShapeBrush* brush);

    void MoveTo(double x, double y);
    void AddLine(double x, double y);
    void AddCurve(double controlX, double controlY, double endX, double endY);

    void RemoveCollinearPoints();
    void RoundToTwips();        // main path
    void RoundSecondToTwips();  // second path
    CRectF GetCurveBounds();    // main path
    CRectF GetBounds();         // second path
    bool IsCounterClockwise() const;

    // The new DefineShape3's character id, or -1 when the main path is empty.
    int32_t ExportSwfShape(CSwfExportTarget& exportCopy, CObject* paint, uint32_t flags);
    void WriteSvgPath(CString& text, CObject* paint, uint32_t flags);

    bool lineFirst = true;
    bool fillFirst = false;
    CShapeBrush* mainBrush = nullptr;
    CShapeBrush* secondBrush = nullptr;
    CVector kinds;  // ints
    CVector xs;     // doubles, pixels
    CVector ys;
    CVector twipKinds;  // ints
    CVector twipXs;     // ints, twips
    CVector twipYs;
    CVector secondKinds;
    CVector secondXs;
    CVector secondYs;
    CVector secondTwipKinds;
    CVector secondTwipXs;
    CVector secondTwipYs;
    bool afterMove = true;

private:
    void Append(int32_t kind, double x, double y);
};
