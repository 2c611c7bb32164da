/*
 * Computes property values over a span of timeline frames and stores them in the frames' keys, or
 * writes them as SVG animation elements. Settings are read when the span starts, an element's
 * start values are recorded when it begins, and each step then blends start and target by a ratio
 * for one frame. The subclasses vary the ratio or the frames that are written: a jump in the first
 * frame, a random factor, a wave. An element without recorded start values is skipped, so begin
 * has to come before step. The SVG path works from the element's current values instead of the
 * recorded ones.
 */
#include "timeline/effect_change.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/random.h"
#include "core/text_string.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/property_flags.h"
#include "timeline/behaviour_passes.h"
#include "timeline/effect.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/scene_event.h"
#include "values/color_value.h"

namespace {

constexpr double kTwoPi = 6.28318530718;

// The eight start values of an element: global x and y, accumulated scale, sheer, rotation, alpha.
struct StartValues {
    CObject* element;
    double x, y, scaleX, scaleY, sheerX, sheerY, rotation, alpha;
};

bool TextIs(const char* text, const char* value) { return text != nullptr && std::strcmp(text, value) == 0; }

uint8_t ClampByte(double v) {
    // The negated test sends NaN to 0 along with zero and negative values, because converting NaN
    // or an out-of-range double to a byte is undefined.
    if (!(v > 0)) return 0;
    if (v > 255) return 255;
    return static_cast<uint8_t>(v);
}

// Appends one attribute: a blank, the name, "=" and the value in double quotes.
void Attribute(std::string& out, const char* name, const char* value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

// NaN and infinities become 0 before formatting, so they cannot end up in an SVG attribute. The
// literal "0" covers a string that has no buffer.
std::string Real(double x) {
    CString text;
    text.AppendReal(FiniteOrZero(x));
    return text.data != nullptr ? std::string(text.data) : std::string("0");
}

// Joins two numbers with a comma, the list form that SVG translate and scale values accept.
std::string Pair(double a, double b) { return Real(a) + "," + Real(b); }

// The settings of a change effect, read once per span: the expansion reads them for every element
// in every frame.
// The properties a change can animate, as bits: "position" is both x and y, and so on.
enum ChangeBits : uint32_t {
    // Each value has its own bit, so a property covering both axes is the OR of two and ChangeStep
    // can test them separately: scale is 4 | 8 = 12.
    kChangeX = 1, kChangeY = 2, kChangeScaleX = 4, kChangeScaleY = 8, kChangeSheerX = 16, kChangeSheerY = 32,
    kChangeRotation = 64, kChangeAlpha = 128, kChangeColor = 256,
};

// A null name or one that is not in the table gives 0, and ChangeStep then writes nothing.
uint32_t ChangeBitsOf(const char* property) {
    static const struct {
        const char* name;
        uint32_t bits;
    } kRows[] = {
        {"position", kChangeX | kChangeY}, {"position_x", kChangeX}, {"position_y", kChangeY},
        {"scale", kChangeScaleX | kChangeScaleY}, {"scale_x", kChangeScaleX}, {"scale_y", kChangeScaleY},
        {"sheer", kChangeSheerX | kChangeSheerY}, {"sheer_x", kChangeSheerX}, {"sheer_y", kChangeSheerY},
        {"rotation", kChangeRotation}, {"alpha", kChangeAlpha}, {"color", kChangeColor},
    };
    for (const auto& row : kRows)
        if (TextIs(property, row.name)) return row.bits;
    return 0;
}

// Holds the properties after conversion. Scale, sheer, alpha and tint are percentages in the
// properties and fractions here, so 50 is kept as 0.5. The initial values last until ReadSettings,
// which replaces all of them except rgb when no colour is found.
struct ChangeSettings {
    std::string property;
    uint32_t bits = 0;
    std::string space;
    double positionX = 0, positionY = 0, scaleX = 1, scaleY = 1, sheerX = 0, sheerY = 0, rotation = 0, alpha = 1;
    double tint = 1;
    uint8_t rgb[3] = {255, 255, 255};
    std::string ways, shape, change;
    bool chaos = false;
    double cycles = 1;
};

// Serves as the plain change and as the base of the other effects. A subclass overrides
// StepElement and passes its own ratios to ChangeStep, which keeps the handling of spaces, bounds
// and keys in one place.
class CEffectChange : public CEffect {
public:
    using CEffect::CEffect;
    bool IsChange() const override { return true; }
    // Refreshes the cached settings for the new span. A property changed after this is not seen by
    // the steps until the next read.
    void WriteSpan(CSceneEvent*, CArray*, int32_t, int32_t, uint32_t, bool) override { ReadSettings(); }
    void BeginElement(CSceneEvent*, CObject* element, CArray*, int32_t, int32_t, uint32_t, bool) override {
        RecordStartValues(element);
    }
    void StepElement(CSceneEvent* event, CObject* element, CArray* frames, int32_t s, int32_t e, int32_t c, double k0,
                     double k1, double k2, uint32_t exportMode, bool flash) override {
        ChangeStep(event, element, frames, s, e, c, k0, k1, k2, exportMode, flash);
    }
    void WriteSvgAnimation(CSceneEvent* event, CObject* element, double begin, double end) override;

protected:
    // Goes through the kind, so the copy gets the class NewChangeEffect picks for it. The copy
    // starts without start values and with its settings unread.
    CEffect* MakeSame(uint32_t flags) const override { return NewChangeEffect(flags, kind_); }
    void RecordStartValues(CObject* element);
    const StartValues* FindStart(CObject* element) const;
    void ChangeStep(CSceneEvent* event, CObject* element, CArray* frames, int32_t s, int32_t e, int32_t c, double k0,
                    double k1, double k2, uint32_t exportMode, bool flash);
    void WriteSvg(CObject* element, double begin, double dur, bool jump);
    void ReadSettings();
    // The settings of the span in progress (read when none were read yet).
    const ChangeSettings& Settings() {
        if (!settingsRead_) ReadSettings();
        return settings_;
    }

private:
    ChangeSettings settings_;
    // Set by ReadSettings and never cleared, so Settings triggers at most one read; later
    // refreshes come from WriteSpan.
    bool settingsRead_ = false;
    // Flag of the key at c, with the containers above placed at the first frame.
    CPlaceUnit* KeyForStep(CObject* element, CArray* frames, int32_t s, int32_t c, int32_t& flag);
    void WriteValue(CImage* element, CArray* frames, int32_t s, int32_t c, const char* name, double from, double to,
                    double ratio, uint32_t exportMode);
    void WriteColor(CImage* element, CArray* frames, int32_t s, int32_t c, double ratio, uint32_t exportMode);
    // One row per element, in the order of first recording. Rows are overwritten in place and
    // never removed, which keeps the indices in startAt_ valid while the vector grows.
    std::vector<StartValues> starts_;
    // Where each element's start values are in starts_: every element of every frame looks them up.
    std::unordered_map<const CObject*, size_t> startAt_;
};

void CEffectChange::ReadSettings() {
    // Turns a null text into an empty string, since building a std::string from null is undefined.
    auto text = [this](const char* name) {
        const char* value = GetTextProperty(name);
        return std::string(value != nullptr ? value : "");
    };
    ChangeSettings& c = settings_;
    c.property = text("property");
    c.bits = ChangeBitsOf(c.property.c_str());
    c.space = text("space");
    c.positionX = GetNumberProperty("position_x");
    c.positionY = GetNumberProperty("position_y");
    c.scaleX = GetNumberProperty("scale_x") / 100;
    c.scaleY = GetNumberProperty("scale_y") / 100;
    c.sheerX = GetNumberProperty("sheer_x") / 100;
    c.sheerY = GetNumberProperty("sheer_y") / 100;
    c.rotation = GetNumberProperty("rotation");
    c.alpha = GetNumberProperty("alpha") / 100;
    // Made finite here because WriteColor uses the tint without a check of its own. Positions,
    // scales, sheers, rotation and alpha are checked later, in WriteValue.
    c.tint = FiniteOrZero(GetNumberProperty("tint")) / 100;
    // If the property holds no colour unit, rgb keeps its earlier content: white at first, or the
    // colour of the previous read.
    int32_t i = FindProperty("color");
    CUnit* color = i >= 0 ? PropertyValue(i) : nullptr;
    if (color != nullptr && color->IsColor()) {
        const CColorValue* value = static_cast<const CColorValue*>(color);
        c.rgb[0] = value->red, c.rgb[1] = value->green, c.rgb[2] = value->blue;
    }
    c.ways = text("ways");
    c.shape = text("shape");
    c.change = text("change");
    c.chaos = GetBooleanProperty("chaos");
    c.cycles = FiniteOrZero(GetNumberProperty("cycles"));
    settingsRead_ = true;
}

// A second begin for the same element overwrites its row, so the next span starts from where the
// element is by then. An element for which DisplayableElement returns null gets no row, and
// ChangeStep leaves it alone.
void CEffectChange::RecordStartValues(CObject* element) {
    CImage* image = DisplayableElement(element);
    if (image == nullptr) return;
    StartValues v{element,
                  image->GetGlobalX(),
                  image->GetGlobalY(),
                  image->GetAccumulatedScaleX(),
                  image->GetAccumulatedScaleY(),
                  image->GetAccumulatedSheerX(),
                  image->GetAccumulatedSheerY(),
                  image->GetAccumulatedRotation(),
                  image->GetAccumulatedAlpha()};
    // For a known element try_emplace keeps the old index. For a new one starts_.size() is exactly
    // the index push_back fills next: with two rows present, the third element gets 2.
    const auto [at, added] = startAt_.try_emplace(element, starts_.size());
    if (added)
        starts_.push_back(v);
    else
        starts_[at->second] = v;
}

// The pointer leads into starts_ and holds only until the next RecordStartValues, which may
// reallocate the vector.
const StartValues* CEffectChange::FindStart(CObject* element) const {
    const auto at = startAt_.find(element);
    return at != startAt_.end() ? &starts_[at->second] : nullptr;
}

// Pairs each property bit with its start value and target. k2 drives position, scale, sheer and
// rotation, while k1 drives alpha and colour, so a caller that wants one ratio for everything has
// to pass it in both. A property covering two axes results in two WriteValue calls.
void CEffectChange::ChangeStep(CSceneEvent*, CObject* element, CArray* frames, int32_t s, int32_t, int32_t c,
                               double, double k1, double k2, uint32_t exportMode, bool) {
    const StartValues* v = FindStart(element);
    CImage* image = DisplayableElement(element);
    if (v == nullptr || image == nullptr) return;
    const ChangeSettings& set = Settings();
    auto value = [&](const char* name, double from, double to, double ratio) {
        WriteValue(image, frames, s, c, name, from, to, ratio, exportMode);
    };
    const uint32_t bits = set.bits;
    if (bits & kChangeX) value("position_x", v->x, set.positionX, k2);
    if (bits & kChangeY) value("position_y", v->y, set.positionY, k2);
    if (bits & kChangeScaleX) value("scale_x", v->scaleX, set.scaleX, k2);
    if (bits & kChangeScaleY) value("scale_y", v->scaleY, set.scaleY, k2);
    if (bits & kChangeSheerX) value("sheer_x", v->sheerX, set.sheerX, k2);
    if (bits & kChangeSheerY) value("sheer_y", v->sheerY, set.sheerY, k2);
    if (bits & kChangeRotation) value("rotation", v->rotation, set.rotation, k2);
    if (bits & kChangeAlpha) value("alpha", v->alpha, set.alpha, k1);
    // Colour has no recorded start value; WriteColor looks up the current one in the frames.
    if (bits & kChangeColor) WriteColor(image, frames, s, c, k1, exportMode);
}

// The span's first frame is flagged kRecordStart and later ones kRecordPlaceOnly. The flag is set
// even when the returned key is null, so callers test the key before going on.
CPlaceUnit* CEffectChange::KeyForStep(CObject* element, CArray* frames, int32_t s, int32_t c, int32_t& flag) {
    flag = c == s ? kRecordStart : kRecordPlaceOnly;
    CPlaceUnit* key = EffectKeyAt(frames, element, c);
    if (flag == kRecordStart) PlaceParentsAhead(element, frames, c);
    if (key != nullptr) key->AddFlags(flag);
    return key;
}

// Absolute space blends from start to target, while relative and percent add the target to the
// start as a distance. From 100 with a target of 50 at ratio 0.5, absolute gives 75 and relative
// 125. Random and wave effects can pass a ratio below 0, which moves the value away from the
// target.
void CEffectChange::WriteValue(CImage* element, CArray* frames, int32_t s, int32_t c, const char* name, double from,
                               double to, double ratio, uint32_t exportMode) {
    int32_t flag = 0;
    CPlaceUnit* key = KeyForStep(element, frames, s, c, flag);
    if (key == nullptr) return;
    const char* space = Settings().space.c_str();
    const bool percent = TextIs(space, "percent");
    const bool relative = percent || TextIs(space, "relative");
    // Percent positions count in halves of the movie's size: in a movie 400 wide, 50 becomes 50 *
    // 400 / 200 = 100. When there is no movie, or the element is the movie itself, the number
    // stays as it is. The other properties are not converted, so for them percent works like
    // relative.
    if (percent) {
        CImage* movie = AsImage(element->GetMovie());
        if (movie != nullptr && movie != element) {
            CRect bounds = movie->GetLocalBounds(0x80);
            if (std::strcmp(name, "position_x") == 0) to *= bounds.Width() / 200.0;
            if (std::strcmp(name, "position_y") == 0) to *= bounds.Height() / 200.0;
        }
    }
    // The operands are checked before the arithmetic and the result after it, because finite
    // numbers can still overflow when multiplied or added.
    from = FiniteOrZero(from);
    to = FiniteOrZero(to);
    ratio = FiniteOrZero(ratio);
    const double v = FiniteOrZero(relative ? from + to * ratio : (1 - ratio) * from + ratio * to);
    // Stays true for everything except alpha. The recording call at the end takes it and its
    // opposite as two separate arguments.
    bool position = true;
    if (std::strcmp(name, "position_x") == 0) key->SetX(v, true);
    else if (std::strcmp(name, "position_y") == 0) key->SetY(v, true);
    else if (std::strcmp(name, "scale_x") == 0) key->SetScaleX(v, true);
    else if (std::strcmp(name, "scale_y") == 0) key->SetScaleY(v, true);
    else if (std::strcmp(name, "sheer_x") == 0) key->SetSheerX(v, true);
    else if (std::strcmp(name, "sheer_y") == 0) key->SetSheerY(v, true);
    else if (std::strcmp(name, "rotation") == 0) key->SetRotation(v, true);
    else if (std::strcmp(name, "alpha") == 0) key->SetAlpha(v, true), position = false;
    // A tint another effect put into this key stays in the keys: the element keeps its own, which the
    // frames before the tint show.
    const uint8_t* tint = element->ColorTint();
    key->ApplyToElement(element);
    element->SetColorTint(tint);
    // Has to follow ApplyToElement, so that the matrix reflects the values just applied before the
    // children's states are recorded.
    element->UpdateMatrix();
    RestoreChildrenStartState(element);
    BehaviourPasses().recordChildrenFrameState(element, frames, c, flag, 1, position, !position, exportMode);
}

// The element's latest colour record at or before frame c (its frame delay added), else null.
const uint8_t* LatestColorRecord(CArray* frames, CObject* element, int32_t c) {
    int32_t delay = element->IsArray() ? static_cast<CArray*>(element)->GetFrameDelay() : 0;
    // Capped at the last frame: with c = 10, a delay of 5 and 12 frames the search starts at 11.
    // With no frames it starts at -1 and the loop does not run.
    int32_t last = std::min(c + delay, frames->Count() - 1);
    for (int32_t i = last; i >= 0; --i) {
        CFrame* frame = AsFrame(frames->ItemAt(i));
        CPlaceUnit* key = frame != nullptr ? frame->FindElementChange(element) : nullptr;
        // Keys without a tint are passed over. The result points into the key itself, which is why
        // WriteColor copies the six bytes before it writes to any key.
        if (key != nullptr && key->tintSet) return key->tint;
    }
    return nullptr;
}

// Each step blends from the latest colour record in the frames, not from a fixed start, so a
// record stored by an earlier step of this change becomes the base of the next one. The space
// setting plays no part here.
void CEffectChange::WriteColor(CImage* element, CArray* frames, int32_t s, int32_t c, double ratio,
                               uint32_t exportMode) {
    // Three multipliers followed by three offsets. Full multipliers and zero offsets leave a
    // colour unchanged.
    static const uint8_t kNeutral[6] = {255, 255, 255, 0, 0, 0};
    uint8_t current[6];
    const uint8_t* latest = LatestColorRecord(frames, element, c);
    std::memcpy(current, latest != nullptr ? latest : kNeutral, 6);
    int32_t flag = 0;
    CPlaceUnit* key = KeyForStep(element, frames, s, c, flag);
    if (key == nullptr) return;
    const double t = Settings().tint;
    const uint8_t* rgb = Settings().rgb;
    double target[6];
    // The tint lowers the multipliers and adds its colour as offsets: a tint of 0.5 with red 200
    // gives trunc(0.5 * 255) = 127 and an offset of 100. A tint above 1 makes the multiplier
    // negative, and ClampByte turns it into 0.
    for (int32_t k = 0; k < 3; ++k) {
        target[k] = static_cast<double>(ClampByte(std::trunc((1 - t) * 255)));
        target[3 + k] = static_cast<double>(ClampByte(std::trunc(rgb[k] * t)));
    }
    ratio = FiniteOrZero(ratio);
    uint8_t record[6];
    // From 255 to 127, ratio 0.5 gives 191. A ratio outside 0..1 can leave the byte range, hence
    // the clamp: the same pair at ratio -1 gives 383, stored as 255.
    for (int32_t k = 0; k < 6; ++k) record[k] = ClampByte(std::trunc(current[k] * (1 - ratio) + target[k] * ratio));
    key->SetColorTransform(record);
    BehaviourPasses().recordChildrenFrameState(element, frames, c, flag, 0, false, false, exportMode);
}

// One animation element into the element's texts. With jump the change lasts one frame from the
// target to the target (dur is then that frame).
void CEffectChange::WriteSvg(CObject* element, double begin, double dur, bool jump) {
    CImage* image = DisplayableElement(element);
    if (image == nullptr) return;
    const char* property = GetTextProperty("property");
    // The closing attributes are the same for both kinds of element, so they are built once. The
    // "freeze" fill keeps the final value in effect after the duration has passed.
    std::string tail;
    Attribute(tail, "begin", Real(begin).c_str());
    Attribute(tail, "dur", (Real(dur) + "s").c_str());
    Attribute(tail, "fill", "freeze");
    tail += " />\r\n";
    auto transform = [&](std::string& text, const char* type, const std::string& from, const std::string& to) {
        text += "<animateTransform";
        Attribute(text, "attributeType", "XML");
        Attribute(text, "attributeName", "transform");
        Attribute(text, "type", type);
        Attribute(text, "from", (jump ? to : from).c_str());
        Attribute(text, "to", to.c_str());
        text += tail;
    };
    CSvgAnimationTexts& texts = SvgAnimationTextsOf(element);
    // The from values are the element's own at this moment, so anything set on it earlier in the
    // export is where this animation begins.
    const double x = image->GetX(), y = image->GetY();
    const double sx = image->GetScaleX(), sy = image->GetScaleY();
    // Sheer and colour match no branch and add no text. The properties are read directly here, so
    // this path does not depend on ReadSettings having run.
    if (TextIs(property, "position") || TextIs(property, "position_x") || TextIs(property, "position_y")) {
        // A translate always carries both axes, so the axis that is not animated keeps its current
        // value: position_x alone goes from (x, y) to (target, y).
        double tx = TextIs(property, "position_y") ? x : GetNumberProperty("position_x");
        double ty = TextIs(property, "position_x") ? y : GetNumberProperty("position_y");
        transform(texts.translate, "translate", Pair(x, y), Pair(tx, ty));
    } else if (TextIs(property, "scale") || TextIs(property, "scale_x") || TextIs(property, "scale_y")) {
        double tx = TextIs(property, "scale_y") ? sx : GetNumberProperty("scale_x") / 100;
        double ty = TextIs(property, "scale_x") ? sy : GetNumberProperty("scale_y") / 100;
        transform(texts.scale, "scale", Pair(sx, sy), Pair(tx, ty));
    } else if (TextIs(property, "rotation")) {
        transform(texts.rotate, "rotate", Real(image->GetRotation()), Real(GetNumberProperty("rotation")));
    } else if (TextIs(property, "alpha")) {
        std::string to = Real(GetNumberProperty("alpha") / 100);
        texts.opacity += "<animate";
        Attribute(texts.opacity, "attributeType", "XML");
        Attribute(texts.opacity, "attributeName", "opacity");
        // The temporary string made by Real lives until the end of this statement, so its c_str
        // stays valid during the call.
        Attribute(texts.opacity, "from", jump ? to.c_str() : Real(image->GetAlpha()).c_str());
        Attribute(texts.opacity, "to", to.c_str());
        texts.opacity += tail;
    }
}

void CEffectChange::WriteSvgAnimation(CSceneEvent*, CObject* element, double begin, double end) {
    WriteSvg(element, begin, end - begin, false);
}

// Recording and settings are inherited, so the element must have been begun even where an absolute
// jump makes no use of its start values.
class CEffectSet : public CEffectChange {
public:
    using CEffectChange::CEffectChange;
    void StepElement(CSceneEvent* event, CObject* element, CArray* frames, int32_t s, int32_t e, int32_t c, double,
                     double, double, uint32_t exportMode, bool flash) override {
        // Only the span's first frame gets a key. With a ratio of 1, absolute space yields exactly
        // the target and relative space the start plus the target.
        if (c == s) ChangeStep(event, element, frames, s, e, c, 1.0, 1.0, 1.0, exportMode, flash);
    }
    void WriteSvgAnimation(CSceneEvent* event, CObject* element, double begin, double end) override;

protected:
    CEffect* MakeSame(uint32_t flags) const override { return NewChangeEffect(flags, kind_); }
};

void CEffectSet::WriteSvgAnimation(CSceneEvent* event, CObject* element, double begin, double) {
    CImage* image = DisplayableElement(element);
    if (image == nullptr) return;
    // The SVG export restores the start state, so the jump is written as a change of one frame too.
    const double rate = event != nullptr ? event->SvgFrameRate() : 0;
    // At 25 frames per second the element lasts 1 / 25 = 0.04 seconds. Without an event or a
    // positive rate the duration is 0, which also avoids dividing by zero.
    WriteSvg(element, begin, rate > 0 ? 1.0 / rate : 0, true);
    const char* property = GetTextProperty("property");
    const double px = GetNumberProperty("position_x"), py = GetNumberProperty("position_y");
    const double sx = GetNumberProperty("scale_x") / 100, sy = GetNumberProperty("scale_y") / 100;
    // Puts the target on the element itself, so a later WriteSvg for the same element takes it as
    // its from value.
    if (TextIs(property, "position")) image->SetPosition(px, py);
    else if (TextIs(property, "position_x")) image->SetX(px);
    else if (TextIs(property, "position_y")) image->SetY(py);
    else if (TextIs(property, "scale")) image->SetScale(sx, sy);
    else if (TextIs(property, "scale_x")) image->SetScaleX(sx);
    else if (TextIs(property, "scale_y")) image->SetScaleY(sy);
    else if (TextIs(property, "rotation")) image->SetRotation(GetNumberProperty("rotation"));
    else if (TextIs(property, "alpha")) image->SetAlpha(GetNumberProperty("alpha") / 100);
}

// With "one" the factor lies between 0 and 1 and the change goes only towards the target. Any
// other text allows negative factors, which lead away from it.
double DrawFactor(const char* ways) {
    return TextIs(ways, "one") ? RandomReal(0, 1) : RandomReal(-1, 1);
}

// An element keeps the factor of its first begin, so without chaos its frames follow one course.
// In absolute space, 100 to 300 with factor -0.5 ends at 1.5 * 100 - 0.5 * 300 = 0.
class CEffectRandom : public CEffectChange {
public:
    using CEffectChange::CEffectChange;
    void BeginElement(CSceneEvent*, CObject* element, CArray*, int32_t, int32_t, uint32_t, bool) override {
        // A later draw for the same element is made (it moves the random sequence on) but not used.
        const double factor = DrawFactor(Settings().ways.c_str());
        factors_.try_emplace(element, factor);
        RecordStartValues(element);
    }
    void StepElement(CSceneEvent* event, CObject* element, CArray* frames, int32_t s, int32_t e, int32_t c, double k0,
                     double k1, double k2, uint32_t exportMode, bool flash) override {
        const auto found = factors_.find(element);
        if (found == factors_.end()) return;
        double factor = found->second;
        // Chaos drops both the stored factor and the progress: each step draws anew at full ratio,
        // so the value jumps from frame to frame instead of travelling.
        if (Settings().chaos) {
            factor = DrawFactor(Settings().ways.c_str());
            k1 = k2 = 1.0;
        }
        factor = FiniteOrZero(factor);
        ChangeStep(event, element, frames, s, e, c, k0, k1 * factor, k2 * factor, exportMode, flash);
    }

protected:
    CEffect* MakeSame(uint32_t flags) const override { return NewChangeEffect(flags, kind_); }

private:
    // Each element's first factor.
    std::unordered_map<const CObject*, double> factors_;
};

}  // namespace

// The wave value of a shape at progress t with n cycles; one-way or both ways.
double WaveValue(const char* shape, bool both, double n, double t) {
    const double a = kTwoPi * n * t;
    // The position within the current cycle, from 0 up to but not including 1: three cycles at t =
    // 0.5 make 1.5, so d is 0.5. Using floor keeps it from going negative when the product is
    // negative.
    const double d = n * t - std::floor(n * t);
    // Both forms start at 0. The one-way form peaks at 1 in mid-cycle, where the cosine is -1, and
    // never goes below 0.
    if (TextIs(shape, "sine")) return both ? std::sin(a) : 0.5 - std::cos(a) / 2;
    if (TextIs(shape, "cosine")) return both ? std::cos(a) : 0.5 - std::sin(a) / 2;
    if (TextIs(shape, "triangle")) {
        if (!both) return d < 0.5 ? 2 * d : 1 - 2 * (d - 0.5);
        // Rises to 1 at a quarter, falls through 0 at half to -1 at three quarters, then returns
        // to 0. The pieces meet: at 0.75 both formulas give -1.
        if (d < 0.25) return 4 * d;
        if (d < 0.75) return 1 - 4 * (d - 0.25);
        return 4 * (d - 0.75) - 1;
    }
    // Going both ways, the jump from 1 to -1 falls at d = 0.5, and the climb back to 0 joins the
    // next cycle smoothly. One way, the jump falls where the cycle ends.
    if (TextIs(shape, "ramp up")) return both ? (d < 0.5 ? 2 * d : 2 * (d - 0.5) - 1) : d;
    if (TextIs(shape, "ramp down")) return both ? (d < 0.5 ? -2 * d : 1 - 2 * (d - 0.5)) : 1 - d;
    if (TextIs(shape, "square")) return d < 0.5 ? 1 : (both ? -1 : 0);
    // A ratio of 0 makes WriteValue return the start value, so an unknown shape holds the element
    // still.
    return 0;
}

namespace {

// Uses the wave as the ratio: k1 sets its phase and k0 its strength. In relative space the value
// swings around the start, so x 100 with a target of 20 reaches 80 when the wave is at -1.
class CEffectWave : public CEffectChange {
public:
    using CEffectChange::CEffectChange;
    void StepElement(CSceneEvent* event, CObject* element, CArray* frames, int32_t s, int32_t e, int32_t c, double k0,
                     double k1, double, uint32_t exportMode, bool flash) override {
        const ChangeSettings& settings = Settings();
        const bool both = settings.ways != "one";
        double w = WaveValue(settings.shape.c_str(), both, settings.cycles, k1);
        const char* change = settings.change.c_str();
        // The envelope grows to full strength at half time and fades again, so k0 = 0.25 and k0 =
        // 0.75 both give 0.5. Any other text, such as the default "constant", leaves the wave at
        // full strength.
        if (TextIs(change, "decrease")) w *= 1 - k0;
        else if (TextIs(change, "increase")) w *= k0;
        else if (TextIs(change, "envelope")) w *= k0 < 0.5 ? 2 * k0 : 1 - 2 * (k0 - 0.5);
        w = FiniteOrZero(w);
        // The wave goes in as both k1 and k2, so alpha and colour follow the same curve as
        // position.
        ChangeStep(event, element, frames, s, e, c, k0, w, w, exportMode, flash);
    }

protected:
    CEffect* MakeSame(uint32_t flags) const override { return NewChangeEffect(flags, kind_); }
};

}  // namespace

// Settings such as shape or chaos are declared only for the types that use them. Percentages
// default to 100, which ReadSettings turns into a factor of 1.
void DeclareChangeProperties(CObject* effect, int32_t typeId) {
    effect->DeclareText("property", "", kPropTyped);
    for (const char* name : {"position_x", "position_y"}) effect->DeclareNumber(name, 0, kPropTyped);
    for (const char* name : {"scale_x", "scale_y"}) effect->DeclareNumber(name, 100, kPropTyped);
    for (const char* name : {"sheer_x", "sheer_y"}) effect->DeclareNumber(name, 0, kPropTyped);
    effect->DeclareNewUnit("color", NewColorUnit(255, 255, 255, 255), kPropTyped);
    effect->DeclareNumber("rotation", 0, kPropTyped);
    effect->DeclareNumber("alpha", 100, kPropTyped);
    effect->DeclareNumber("tint", 100, kPropTyped);
    // A wave defaults to relative, which makes the target a swing around the start value and not a
    // place to blend towards.
    effect->DeclareText("space", typeId == kTypeEffectWave ? "relative" : "absolute", kPropTyped);
    if (typeId == kTypeEffectRandom) {
        effect->DeclareText("ways", "both", kPropTyped);
        effect->DeclareBoolean("chaos", false, kPropTyped);
    } else if (typeId == kTypeEffectWave) {
        effect->DeclareNumber("cycles", 1, kPropTyped);
        effect->DeclareText("shape", "sine", kPropTyped);
        effect->DeclareText("ways", "both", kPropTyped);
        effect->DeclareText("change", "constant", kPropTyped);
    }
}

// The kind is an index for EffectKindAt, not a type id, and types without a case become the plain
// change. A new subclass needs a case here, since MakeSame relies on this function for copies too.
CEffect* NewChangeEffect(uint32_t flags, int32_t kind) {
    switch (EffectKindAt(kind).typeId) {
        case kTypeEffectSet: return new CEffectSet(flags, kind);
        case kTypeEffectRandom: return new CEffectRandom(flags, kind);
        case kTypeEffectWave: return new CEffectWave(flags, kind);
        default: return new CEffectChange(flags, kind);
    }
}
