// The small runtime functions of an exported sprite: _p (through which the frames move a placed
// sprite), clone and destroy for sprites with the clones feature, reset for full sprites, and the
// wrap-around of sprites that scroll as repeated tiles. Flash 8 and Flash 9 (AS3) only.
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "codegen/class_scripts.h"
#include "codegen/frame_code_hooks.h"
#include "core/export_mode.h"
#include "core/text_string.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/type_registry.h"
#include "script/event_scripts.h"
#include "script/keyword_tables.h"
#include "timeline/project.h"
#include "values/value_units.h"

using namespace std::string_view_literals;

namespace {

constexpr int32_t kModesFlash9 = kExportFlash9Source | kExportFlash9Abc;

// The start values of a reset: position in the parent sprite's coordinates, accumulated transform.
struct StartValues {
    double x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, alpha = 1;
};

StartValues StartOf(const CClassScriptWalk& walk, CImage* element) {
    StartValues v;
    v.x = element->GetGlobalX();
    v.y = element->GetGlobalY();
    CImage* sprite = AsImage(element->GetParentSprite());
    if (sprite != nullptr && sprite != element && !IsWalkProject(walk, sprite)) {
        v.x -= sprite->GetCenterX();
        v.y -= sprite->GetCenterY();
    }
    v.scaleX = element->GetAccumulatedScaleX();
    v.scaleY = element->GetAccumulatedScaleY();
    v.rotation = element->GetAccumulatedRotation();
    v.alpha = element->GetAccumulatedAlpha();
    return v;
}

const char* ExportNameOf(CObject* object) {
    const char* name = ExportWalkHooks().exportName(object);
    return name != nullptr ? name : "";
}

bool IsNamedSprite(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject()) return false;
    CImage* image = AsImage(unit);
    return image != nullptr && image->IsElementKind() && image->IsSprite() && ExportNameOf(image)[0] != 0;
}

// reset() of Flash 8. It writes through `this`: a clone calls the function it was given by
// duplicateMovieClip before its own first frame has defined its own.

// Appends the reset line of a named child sprite; true when its name holds a word the native-type
// rewrite replaces.
bool AppendChildReset(std::string& r, CObject* child) {
    const char* name = ExportNameOf(child);
    r += "this."sv;
    r += name;
    r += ".reset();\r\n"sv;
    return std::strstr(name, "float") != nullptr || std::strstr(name, "bool") != nullptr;
}

// The start of each physics member's line of reset(), and the whole line of a member at 0.
struct ResetLines {
    std::array<std::string, kPhysicsMemberCount> heads, zeros;
};
const ResetLines& Flash8ResetLines() {
    static const ResetLines made = [] {
        ResetLines lines;
        for (int k = 0; k < kPhysicsMemberCount; ++k) {
            lines.heads[k] = "this." + std::string(kPhysicsMemberTexts[k]) + " = ";
            lines.zeros[k] = lines.heads[k] + "0;\r\n";
        }
        return lines;
    }();
    return made;
}

// True when a child's name holds a word the native-type rewrite replaces.
bool AppendFlash8Reset(std::string& r, CClassScriptWalk& walk, CImage* element) {
    const StartValues v = StartOf(walk, element);
    {
        CTextAppender out(r, 1024);
        out.Text("function reset (){\nthis._x = "sv);
        out.ShortReal(v.x);
        out.Text(";\r\nthis._y = "sv);
        out.ShortReal(v.y);
        out.Text(";\r\nthis._xscale = "sv);
        out.ShortReal(v.scaleX * 100);
        out.Text(";\r\nthis._yscale = "sv);
        out.ShortReal(v.scaleY * 100);
        out.Text(";\r\nthis._rotation = "sv);
        out.ShortReal(v.rotation);
        out.Text(";\r\nthis._alpha = "sv);
        out.ShortReal(v.alpha * 100);
        out.Text(";\r\n"sv);
        if (ElementFactsOf(walk, element).physics) {
            // The preview's reset restores the physics members from the start state.
            const CSpritePhysics& physics = SpritePhysicsOf(walk, element);
            const ResetLines& lines = Flash8ResetLines();
            for (int k = 0; k < kPhysicsMemberCount; ++k) {
                if (!physics.relative && IsRelativePhysicsMember(k)) continue;
                if (physics.members[k] == 0) {
                    out.Text(lines.zeros[k]);
                    continue;
                }
                out.Text(lines.heads[k]);
                out.ShortReal(physics.members[k]);
                out.Text(";\r\n"sv);
            }
            out.Text("this._wx = null; this._wy = null; this._walpha = null;\r\n"sv);
        }
    }
    bool typeWords = false;
    for (int32_t i = 0; i < element->Count(); ++i) {
        CUnit* child = element->ItemAt(i);
        if (IsNamedSprite(child)) typeWords |= AppendChildReset(r, static_cast<CObject*>(child));
    }
    for (int32_t i = 0; i < element->PropertyCount(); ++i) {
        if (!(element->PropertyFlags(i) & 0x4)) continue;
        CUnit* value = element->StoredPropertyValue(i);
        if (IsNamedSprite(value) && value != element) typeWords |= AppendChildReset(r, static_cast<CObject*>(value));
    }
    r += "this.gotoAndPlay(1);}\r\n"sv;
    return typeWords;
}

// Appends the wrap of a scroll-tiled sprite by one tile step; with physics the kept position wraps, as
// the preview wraps the position its step keeps.
void AppendTileLines(std::string& s, CImage* element, const CElementFacts& facts, std::string_view x,
                     std::string_view y) {
    const CImageExtra& t = element->Extra();
    const bool physics = facts.physics;
    auto axis = [&](std::string_view clip, std::string_view kept, std::string_view written, double base, double step) {
        const std::string_view v = physics ? kept : clip;
        // Past the far edge it steps back, past the near edge forward.
        for (int side = 0; side < 2; ++side) {
            s += side == 0 ? "if ("sv : "else if ("sv;
            s += v;
            s += side == 0 ? " > "sv : " < "sv;
            AppendShortReal(s, side == 0 ? base + step : base - step);
            s += "){ "sv;
            s += v;
            s += side == 0 ? " -= "sv : " += "sv;
            AppendShortReal(s, step);
            s += ';';
            if (physics) {
                s += ' ';
                s += clip;
                s += " = "sv;
                s += kept;
                s += "; "sv;
                s += written;
                s += " = "sv;
                s += clip;
                s += ';';
            }
            s += "}\r\n"sv;
        }
    };
    if (facts.tileX) axis(x, "_mx"sv, "_wx"sv, t.tileBaseX, t.tileWidth);
    if (facts.tileY) axis(y, "_my"sv, "_wy"sv, t.tileBaseY, t.tileHeight);
}

void WriteFlash8(CClassScriptWalk& walk, CImage* element) {
    AssembleContainerScript(walk, element->GetFeatures(), element, element);
    const CElementFacts& facts = ElementFactsOf(walk, element);
    const int32_t cloneMode = facts.cloneMode;
    const bool clones = facts.clones;
    const bool full = !facts.simpleSprite;
    std::string& r = walk.scratch;
    r.clear();
    r += "function _p (xx, yy, sx, sy, rr, aa){\r\n_x = xx;\r\n_y = yy;\r\n_xscale = sx;\r\n"
         "_yscale = sy;\r\nrotation = rr;\r\n_alpha = aa;}\r\n"sv;
    if (clones || full) {
        r += "clone_array = new Array;\n\nsprite_array = new Array;\n"
             "function clone (){\r\nvar _cd = root._top_depth + 1;\r\nroot._top_depth = _cd;\r\n"
             "var _cn = \"_clone\" + _cd;\r\nthis.duplicateMovieClip (_cn, _cd, this);\r\n"
             "var _cl = parent.getProperty (_cn);\r\n_cl._cc = true;\r\n"sv;
        if (cloneMode == 1) r += "_cl.reset();\r\n"sv;
        r += "clone_array.push (_cl);\r\n_cl._cp = this;\r\nreturn _cl;}\r\n\r\n"sv;
    }
    if (clones) {
        // The clip leaves its source's list first: nothing runs after its own removeMovieClip.
        r += "function destroy (){\r\nif (_cp) _cp.clone_array.removeValue(this);\n"
             "this.removeMovieClip();\r\n}\n"sv;
    }
    // Only the names of child sprites can bring in the words the native-type rewrite replaces.
    bool typeWords = false;
    if (full || (clones && cloneMode == 1)) typeWords = AppendFlash8Reset(r, walk, element);
    if (facts.ScrollTiles()) {
        // The wrap steps by the tile width the preview wraps by; the copies the walk places keep the
        // layout a hair narrower, so that no seam shows between them.
        element->ComputeTileOffsets(true, false);
        if (element->Extra().tileOffsetsX.Count() != 0) {
            std::string tiles = "if (_cc == null){\r\n";
            AppendTileLines(tiles, element, facts, "_x"sv, "_y"sv);
            tiles += "}\r\n\r\n"sv;
            walk.registry->AddEventScript(element, nullptr, kEventEnterFrameHandler, walk.mode, tiles, nullptr, 0);
        }
        element->ComputeTileOffsets(true, true);
    }
    if (typeWords) RewriteNativeTypeWords(r);
    walk.registry->AddEventScript(element, nullptr, kEventConstructorFirst, walk.mode, r, nullptr, 0);
}

// The names of the properties a "position" clone takes from its source.
std::string PhysicsCopyLines(CImage* element) {
    std::string s;
    CUnit* unit = CreateObjectByName("Array", nullptr);
    if (unit == nullptr || !unit->IsArray()) {
        if (unit != nullptr) RecycleUnit(unit);
        return s;
    }
    CArray* list = static_cast<CArray*>(unit);
    AddReference(list);
    element->ListPhysicsProperties(list);
    for (int32_t i = 0; i < list->Count(); ++i) {
        const char* name = list->ItemAt(i)->AsText(nullptr);
        if (name != nullptr) s += std::string("_c.") + name + " = " + name + ";\n";
    }
    ReleaseReference(list);
    return s;
}

void WriteFlash9(CClassScriptWalk& walk, CImage* element) {
    const int32_t mode = walk.mode;
    const CElementFacts& facts = ElementFactsOf(walk, element);
    const int32_t cloneMode = facts.cloneMode;
    const bool clones = facts.clones;
    const bool full = !facts.simpleSprite;
    auto add = [&](int32_t events, const auto& code, int32_t flags) {
        walk.registry->AddEventScript(element, nullptr, events, mode, code, nullptr, flags);
    };
    // The test names its receiver: an unqualified hasOwnProperty is found on the global object, which
    // has no frame tables, and the reset did nothing.
    constexpr std::string_view kResetHead =
        "public function reset():void\n{\nif (this.hasOwnProperty (\"places\")) _elements.root.placeImage (this, 0);\n"sv;
    if (full && facts.physics) {
        // The preview's reset restores the physics members too, to the values they are declared with.
        const CSpritePhysics& physics = SpritePhysicsOf(walk, element);
        std::string& r = walk.scratch;
        r.clear();
        {
            CTextAppender out(r, 1024);
            out.Text(kResetHead);
            // Members at 0 take their whole line made once (a 0 is written "0" whenever any digits are).
            static const auto zeros = [] {
                std::array<std::string, kPhysicsMemberCount> lines;
                for (int k = 0; k < kPhysicsMemberCount; ++k) lines[k] = std::string(kPhysicsMemberTexts[k]) + " = 0;\n";
                return lines;
            }();
            const bool zeroAsIs = RealDigits() >= 1;
            for (int k = 0; k < kPhysicsMemberCount; ++k) {
                if (!physics.relative && IsRelativePhysicsMember(k)) continue;
                if (zeroAsIs && physics.members[k] == 0) {
                    out.Text(zeros[k]);
                    continue;
                }
                out.Text(kPhysicsMemberTexts[k]);
                out.Text(" = "sv);
                out.DeclaredReal(physics.members[k], mode);
                out.Text(";\n"sv);
            }
            out.Text("}\n"sv);
        }
        add(kEventMemberFunctions, r, 0);
    } else if (full) {
        add(kEventMemberFunctions, std::string(kResetHead) + "}\n", 0);
    }
    if (clones || full) {
        const char* cls = ClassScriptRecorder().className(element);
        std::string& c = walk.scratch;
        c.assign("public function clone():*\n{\nvar _c:"sv);
        c += cls;
        c += " = new "sv;
        c += cls;
        c += ";\nparent.addChildAt (_c, parent.getChildIndex (this) + 1);\n"sv;
        // A "properties" clone takes everything its source has now: the loop reaches only dynamic
        // properties, so the declared ones a "position" clone takes are copied by name first.
        if (cloneMode == 2 || cloneMode == 3) c += PhysicsCopyLines(element);
        if (cloneMode == 3) c += "for (var _p:* in this){\n_c[_p] = this[_p];}\n"sv;
        c += "clone_array.push (_c);\n_c.clone_parent = this;\nreturn _c;\n}\n"sv;
        add(kEventMemberFunctions, c, 0);
        add(kEventMemberVariables, "public var clone_parent:* = null;\n", kScriptNoDuplicates | kScriptSharedText);
        add(kEventMemberVariables, "public var clone_array:Array = new Array;\n", kScriptNoDuplicates | kScriptSharedText);
    }
    if (clones) {
        add(kEventMemberFunctions,
            "public function destroy ():void\n{\r\nparent.removeChild (this);\r\n"
            "if (clone_parent) clone_parent.clone_array.removeValue (this);\n}\r\n",
            kScriptSharedText);
        // removeValue is one of the script language's Array methods: the export sets it on
        // Array.prototype only when some code is known to call it.
        walk.registry->CheckAs3ClassAvailable(mode, "removeValue", walk.ctx);
    }
    if (facts.ScrollTiles()) {
        element->ComputeTileOffsets(true, false);
        if (element->Extra().tileOffsetsX.Count() != 0) {
            std::string& tiles = walk.scratch;
            tiles.clear();
            AppendTileLines(tiles, element, facts, "x"sv, "y"sv);
            tiles += "\r\n"sv;
            add(kEventEnterFrameHandler, tiles, 0);
        }
    }
}

}  // namespace

void WriteCloneScript(CClassScriptWalk& walk, CImage* element, CObject*) {
    if (walk.mode & kExportFlash8)
        WriteFlash8(walk, element);
    else if (walk.mode & kModesFlash9)
        WriteFlash9(walk, element);
}
