// Gradients written as text: the ActionScript 3 fill statements and the SVG definition element.

#include <cmath>

#include "core/number_text.h"
#include "values/color_value.h"
#include "vector/gradient.h"

namespace {

// Turns one gradient's stops and its scale, offset and angle properties into text for two targets.
// Both writers call Build first, read the properties as percentages and degrees, and append to the
// caller's string. The ActionScript form works in the pixels of the given bounds, the SVG form in
// shares of a unit box, so their offsets differ in scale but follow the same centring rule.
constexpr double kPi = 3.14159265359;

void AppendSvgReal(CString& out, double v) { out += RealToText(v, 4); }

// Shares are cut, not rounded, to whole percents: position 0.337 gives 33%, and alpha 128 gives
// 12800 / 255 = 50%.
void AppendStop(CString& out, const CGradient& g, int32_t i, bool withOpacity) {
    out += "<stop offset=\"";
    out += IntToText(static_cast<int32_t>(g.stopPosition[i] * 100));
    out += "%\" stop-color=\"";
    out += FormatColorHex(g.stopColor[i][0], g.stopColor[i][1], g.stopColor[i][2]);
    out += "\"";
    if (withOpacity && g.stopColor[i][3] != 255) {
        out += " stop-opacity=\"";
        out += IntToText(g.stopColor[i][3] * 100 / 255);
        out += "%\"";
    }
    out += " />\r\n";
}

}  // namespace

void CGradient::SvgId(CString& out) const {
    const char* name = GetName();
    for (const char* p = name != nullptr ? name : ""; *p != 0; ++p)
        out += *p == ' ' ? '_' : *p;
}

void CGradient::WriteAs3Fill(CString& code, const CRectF& bounds) {
    Build();
    double sx = GetNumberProperty("scale_x") / 100, sy = GetNumberProperty("scale_y") / 100;
    double ox = GetNumberProperty("offset_x") / 100, oy = GetNumberProperty("offset_y") / 100;
    double angle = GetNumberProperty("angle") / 180 * kPi;
    float w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    float a = static_cast<float>(w * sx), b = static_cast<float>(h * sy);
    // Half the growth is taken off so that scaling keeps the box centred: with w 200, scale 50%
    // and offset 0, a is 100 and tx is 50, covering 50 to 150.
    double tx = w * ox - (a - w) / 2, ty = h * oy - (b - h) / 2;
    code += "var matrix = new Matrix;\n";
    code += "matrix.createGradientBox (";
    code.AppendReal(a);
    code += ",";
    code.AppendReal(b);
    code += ",";
    code.AppendReal(angle);
    code += ",";
    code.AppendReal(tx);
    code += ",";
    code.AppendReal(ty);
    code += ");\n";
    code += "graphics.beginGradientFill (";
    code += modeCode == 0 ? "\"linear\"," : "\"radial\",";
    code += "[";
    WriteColors(code);
    code += "],[";
    WriteAlphas(code);
    code += "],[";
    WriteRatios(code);
    code += "],";
    code += "matrix";
    code += ");\n";
}

void CGradient::WriteSvgGradient(CString& out) {
    Build();
    double sx = GetNumberProperty("scale_x") / 100, sy = GetNumberProperty("scale_y") / 100;
    double ox = GetNumberProperty("offset_x") / 100, oy = GetNumberProperty("offset_y") / 100;
    double angle = GetNumberProperty("angle") / 180 * kPi;
    const bool linear = modeCode == 0;
    double m[6];
    if (linear) {
        // Floor keeps three decimals and moves negative values away from zero: 0.7071 becomes
        // 0.707, -0.7071 becomes -0.708.
        double c = std::floor(std::cos(angle) * 1000) / 1000, s = std::floor(std::sin(angle) * 1000) / 1000;
        m[0] = c, m[1] = s, m[2] = -s, m[3] = c, m[4] = ox, m[5] = oy;
    } else {
        // Centres the scaled unit box: sx 0.5 with ox 0 gives a shift of 0.25.
        m[0] = sx, m[1] = 0, m[2] = 0, m[3] = sy, m[4] = ox - (sx - 1) / 2, m[5] = oy - (sy - 1) / 2;
    }
    out += linear ? "<linearGradient id=\"" : "<radialGradient id=\"";
    SvgId(out);
    out += "\" gradientTransform=\"matrix(";
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            out += ",";
        AppendSvgReal(out, m[i]);
    }
    out += ")\">\r\n";
    for (int32_t i = 0; i < stopCount; ++i)
        AppendStop(out, *this, i, !linear);
    out += linear ? "</linearGradient>\r\n" : "</radialGradient>\r\n";
}
