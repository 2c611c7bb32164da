// The start-up registration: one prototype per built-in class, in the fixed order, then the aliases.
// Classes whose subsystem is not built yet are stand-ins: objects with the class's type chain, class
// names and base class (so creation by name and type tests already work), or plain value units with the
// class's type id and name. Each subsystem replaces its rows' stand-ins with its real classes by
// registering a factory per class name (RegisterClassFactory) before the table is built.

#include <cstring>
#include <string>
#include <unordered_map>

#include "object/array.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "object/type_ids.h"
#include "object/type_registry.h"
#include "object/unit.h"
#include "values/box3d_value.h"
#include "values/collection_unit.h"
#include "values/color_transform.h"
#include "values/color_value.h"
#include "values/flags.h"
#include "values/matrix_value.h"
#include "values/point_value.h"
#include "values/rectangle_value.h"
#include "values/vector_values.h"
#include "values/value_units.h"
#include "values/xml_unit.h"

namespace {

// What a row's prototype is built from.
enum Base : int16_t {
    kValue = -1,    // a plain value unit
    kShared = -2,   // a shared value unit: a copy is the unit itself
    kObject = -3,   // CObject
    kArray = -4,    // CArray
    kHidden = -5,   // a class without its own registry row (base of registered ones); see kHiddenClasses
};

struct ClassRow {
    int32_t typeId;
    const char* name;
    int16_t base;         // a Base, or the 1-based row number of the base class
    int16_t hiddenBase;   // with base kHidden: index into kHiddenClasses
};

struct HiddenClass {
    int32_t typeId;
    const char* name;
    int16_t base;
};

// Window classes that the registry does not list but whose ids stand in the chain of a listed class.
constexpr HiddenClass kHiddenClasses[] = {
    {902, "HTMLWindow", kObject},
    {906, "EditorWindow", 0},  // base: kHiddenClasses[0]
};

#define R(id, name, base) {id, name, base, 0}
constexpr ClassRow kClasses[] = {
    R(10, "Null", kShared), R(11, "Undefined variable", kShared), R(192, "Math", kShared),
    R(205, "Capabilities", kShared), R(2, "Flags", kValue), R(3, "Number", kValue), R(4, "Integer", kValue),
    R(5, "Unsigned", kValue), R(7, "Boolean", kValue), R(6, "String", kValue),
    R(20, "Point", kValue), R(21, "Rectangle", kValue), R(260, "BrushStroke", kValue),
    R(29, "ColorValue", kValue), R(22, "Vector2D", kValue), R(23, "Vector3D", kValue),
    R(24, "Vertex3D", kValue), R(26, "Rotate3D", kValue), R(27, "Box3D", kValue),
    R(191, "CollectionUnit", kValue), R(52, "OperatorUnit", kValue), R(0, "ExpressionUnit", kValue),
    R(0, "CommandUnit", kValue), R(190, "Comment", kValue), R(215, "MaskUnit", kValue),
    R(210, "PlaceUnit", kValue), R(211, "RemoveUnit", kValue), R(28, "Matrix", kValue),
    R(1, "Unit", kValue), R(30, "ColorTransform", kValue), R(212, "LabelUnit", kValue),
    R(193, "Date", kValue), R(266, "Polygon", kValue), R(314, "Mouse", kShared),
    R(196, "XML", kValue), R(196, "XMLList", kValue), R(59, "ScriptUnit", kValue),
    R(367, "BitmapData", kValue),
    /* 39 */ R(220, "Object", kObject), R(224, "Image", 60), R(226, "Bitmap", 40), R(221, "Array", kArray),
    R(258, "Brush", 42), R(257, "Paint", 40), R(259, "Gradient", 39), R(280, "Sound", 42),
    R(230, "Frame", 42), R(246, "SceneElement", 42), R(320, "ActionScript", 42),
    /* 50 */ R(240, "Project", 41), R(501, "Delay", 39), R(600, "Effect", 39), R(224, "Image", 40),
    R(265, "Model", 53), R(267, "Material", 39), R(269, "Light", 39), R(700, "Action", 39),
    R(194, "Timer", 39), R(222, "Event", 39), R(250, "EventDispatcher", 42),
    /* 61 */ R(222, "AsyncErrorEvent", 39), R(222, "ContextMenuEvent", 39), R(222, "DataEvent", 39),
    R(222, "FocusEvent", 39), R(222, "FullScreenEvent", 39), R(222, "HTTPStatusEvent", 39),
    R(222, "IOErrorEvent", 39), R(222, "IMEEvent", 39), R(222, "KeyboardEvent", 39),
    R(222, "MouseEvent", 39), R(222, "NetStatusEvent", 39), R(222, "ProgressEvent", 39),
    R(222, "SecurityErrorEvent", 39), R(222, "SyncEvent", 39), R(222, "TextEvent", 39),
    R(222, "TimerEvent", 39),
    /* 77 */ R(331, "Layer", 41), R(300, "Button", 40), R(301, "TextButton", 78), R(330, "Background", 41),
    R(227, "HTML", 41), R(344, "EditBox", 81), R(333, "Scrollbar", 39), R(335, "MaskElement", 40),
    R(336, "TextElement", 40), R(270, "Text3D", 54), R(268, "Camera", 53), R(271, "Shape3D", 54),
    R(272, "Script3D", 54), R(281, "SoundMixer", 46), R(282, "SoundRecorder", 46),
    /* 92 */ {907, "Editor", kHidden, 1}, R(337, "SlideShow", 40), R(304, "MenuElement", 137),
    R(305, "MenuItem", 39), R(332, "HTMLElement", 81), R(302, "CheckButton", 78),
    R(303, "RadioCheckButton", 97), R(322, "ScriptObject", 42), R(326, "ActionsObject", 99),
    /* 101 */ R(323, "ScriptElement", 42), R(325, "ActionsElement", 101), R(338, "ExplosionElement", 138),
    R(311, "KeyboardElement", 107), R(312, "KeyboardHandler", 39), R(313, "MouseElement", 107),
    R(310, "InputElement", 42), R(244, "PathElement", 44), R(245, "PathTransform", 39),
    R(380, "CollisionDetect", 42),
    /* 111 */ R(381, "CollisionElements", 39), R(382, "CollisionLines", 44), R(343, "ScrollElement", 40),
    R(350, "FlashElement", 77), R(324, "ClassElement", 39), R(345, "ComboBox", 40),
    R(500, "SceneEvent", 42), R(251, "DisplayObject", 40), R(252, "InteractiveObject", 118),
    R(253, "DisplayObjectContainer", 119),
    /* 121 */ R(224, "Sprite", 120), R(225, "MovieClip", 121), R(372, "TextField", 81),
    R(375, "TextFormat", 39), R(368, "ByteArray", 39), R(202, "URLRequest", 39), R(200, "URLLoader", 39),
    R(204, "URLVariables", 39), R(362, "SharedObject", 39), R(366, "FileReference", 39),
    /* 131 */ R(363, "LocalConnection", 39), R(365, "ExternalInterface", kShared),
    R(364, "MovieClipLoader", 39), R(361, "LoadVars", 39), R(369, "Loader", 40), R(360, "Stage", 39),
    R(241, "Movie", 50), R(242, "AnimateFrames", 50), R(243, "ElementAnimateProperties", 39),
    R(1016, "Video", 138),
    /* 141 */ R(284, "SoundGenerator", 46), R(285, "FrequencyResponse", 46), R(283, "SoundScope", 91),
    R(390, "BitmapFilter", 39), R(391, "BevelFilter", 144), R(392, "BlurFilter", 144),
    R(393, "ColorMatrixFilter", 144), R(394, "ConvolutionFilter", 144),
    R(395, "DisplacementMapFilter", 144), R(396, "DropShadowFilter", 144),
    /* 151 */ R(397, "GlowFilter", 144), R(398, "GradientBevelFilter", 144),
    R(399, "GradientGlowFilter", 144), R(502, "EventShow", 117), R(503, "EventHide", 117),
    R(504, "EventMask", 117), R(505, "EventPath", 117), R(506, "EventPlace", 117),
    R(507, "EventMove", 117), R(508, "EventMove3D", 117),
    /* 161 */ R(509, "EventMoveTo", 117), R(510, "EventMorphTo", 117), R(511, "EventAnimate", 117),
    R(516, "EventPlayElement", 117), R(517, "EventStopElement", 117), R(518, "EventPlaySound", 117),
    R(519, "EventStopSound", 117), R(520, "EventStopMovie", 117), R(531, "EventGotoScene", 117),
    R(532, "EventGotoFrame", 117),
    /* 171 */ R(530, "EventFrameLabel", 117), R(533, "EventSetProperty", 117), R(610, "EffectShow", 52),
    R(611, "EffectHide", 52), R(613, "EffectPlace", 52), R(614, "EffectMove", 52),
    R(615, "EffectMorph", 52), R(616, "EffectSet", 52), R(617, "EffectChange", 52),
    R(620, "EffectSet3D", 181),
    /* 181 */ R(621, "EffectChange3D", 52), R(618, "EffectRandom", 52), R(642, "EffectRestore", 52),
    R(640, "EffectBlur", 52), R(650, "EffectWave", 52), R(612, "EffectSlide", 52),
    R(630, "EffectExplode", 52), R(631, "EffectImplode", 187), R(641, "EffectClone", 52),
    R(601, "EffectDepth", 52),
    /* 191 */ R(602, "EffectOrder", 52), R(604, "EffectMotion", 52), R(670, "EffectTypewriter", 52),
    R(701, "ActionGetURL", 57), R(702, "ActionOpenEmail", 57), R(703, "ActionFSCommand", 57),
    R(704, "ActionIECommand", 57), R(705, "ActionPrint", 57), R(710, "ActionShow", 57),
    R(711, "ActionHide", 57),
    /* 201 */ R(720, "ActionPlay", 57), R(721, "ActionStop", 57), R(722, "ActionStart", 57),
    R(740, "ActionGotoFrame", 57), R(730, "ActionPlaySound", 57), R(731, "ActionStopSound", 57),
    R(732, "ActionStopAllSound", 57), R(742, "ActionShowSlide", 57), R(743, "ActionExplode", 57),
    R(745, "ActionTransmit", 57),
    /* 211 */ R(750, "ActionRestart", 57), R(760, "ActionInstruction", 57),
    R(761, "ActionGetProperty", 57), R(762, "ActionSetProperty", 57), R(763, "ActionBoundary", 57),
    R(764, "ActionCall", 57), R(780, "ActionTrace", 57), R(770, "ActionIf", 57), R(771, "ActionElseIf", 57),
    R(772, "ActionElse", 57),
    /* 221 */ R(773, "ActionEnd", 57), R(759, "ActionLet", 57), R(430, "Feature", 39),
    R(433, "FeatureScrollTiles", 223), R(443, "FeatureClones", 223), R(431, "FeatureVariable", 223),
    R(432, "FeatureDropShadow", 223), R(436, "FeatureCacheAsBitmap", 223),
    R(435, "FeatureColorTransform", 223), R(434, "FeatureFlashFilter", 223),
    /* 231 */ R(437, "FeatureBlendMode", 223), R(438, "FeaturePosition", 223), R(440, "FeaturePhysics", 223),
    R(442, "FeatureCollision", 223), R(445, "FeatureBoundary", 223), R(446, "FeatureEventFrame", 223),
    R(448, "FeatureEventMouse", 223), R(450, "FeatureEventKeyboard", 223),
    R(452, "FeatureEventTextbox", 223), R(456, "FeatureProperties", 223),
    /* 241 */ R(439, "FeatureChildren", 223), R(454, "FeatureDragDrop", 223), R(457, "FeatureScript", 223),
    R(458, "FeatureCustom", 223), R(470, "FeaturePosition3D", 223), R(471, "FeaturePhysics3D", 223),
    R(473, "FeatureCamera3D", 223), R(474, "FeatureLight3D", 223), R(476, "FeatureMaterial3D", 223),
    R(477, "FeatureTexture3D", 223),
};
#undef R
static_assert(sizeof(kClasses) / sizeof(kClasses[0]) == 250);

constexpr int32_t kRowCount = 250;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stand-ins.

namespace {

// The root of a row's class chain: kObject, kArray, kValue or kShared.
int16_t RootOf(int32_t row) {
    const ClassRow& c = kClasses[row - 1];
    if (c.base == kHidden)
        return kObject;
    if (c.base < 0)
        return c.base;
    return RootOf(c.base);
}

// Adds the type ids and class names of every class between the root and the row, from the root down.
void AddHiddenChain(CObject* object, int32_t hidden) {
    const HiddenClass& h = kHiddenClasses[hidden];
    if (h.base >= 0)
        AddHiddenChain(object, h.base);
    object->AddType(h.typeId);
    object->AddClassName(h.name);
}

void AddChain(CObject* object, int32_t row) {
    const ClassRow& c = kClasses[row - 1];
    if (c.base == kHidden)
        AddHiddenChain(object, c.hiddenBase);
    else if (c.base > 0)
        AddChain(object, c.base);
    // The roots (Object, Array) are added by the real constructors.
    if (c.base != kObject && c.base != kArray) {
        object->AddType(c.typeId);
        object->AddClassName(c.name);
    }
}

bool ChainHolds(int32_t row, int32_t typeId) {
    for (int32_t r = row; r > 0; r = kClasses[r - 1].base)
        if (kClasses[r - 1].typeId == typeId)
            return true;
    return false;
}

// The class tests a stand-in answers, from the ids of its chain.
uint64_t StandInCaps(int32_t row) {
    const ClassRow& c = kClasses[row - 1];
    int16_t root = RootOf(row);
    if (root == kShared)
        return kCapShared | kCapPlainData;
    if (root == kValue) {
        uint64_t caps = kCapDeletedOnRelease;
        switch (c.typeId) {
            case kTypeColorValue: caps |= kCapColor | kCapValueType; break;
            case kTypePoint: caps |= kCapPoint; break;
            case kTypeVector2D: caps |= kCapVector2D | kCapValueType; break;
            case kTypeVector3D: caps |= kCapVector3D | kCapValueType; break;
            case kTypeVertex3D: caps |= kCapVector3D | kCapVertex3D | kCapValueType; break;
            case kTypeRotate3D: case kTypeBox3D: caps |= kCapValueType; break;
            case 190: caps |= kCapComment; break;
            case kTypeXML: caps |= kCapXML; break;
            case 260: caps |= kCapBrushStroke; break;
            case 210: case 211: case 212: case 215: caps |= kCapFrameChange; break;
            default: break;
        }
        return caps;
    }
    uint64_t caps = kCapObject | kCapDataValue | kCapDuplicable;
    if (root == kArray)
        caps |= kCapArray;
    struct IdCap {
        int32_t id;
        uint64_t cap;
    };
    static constexpr IdCap kIdCaps[] = {
        {224, kCapImage | kCapSprite}, {226, kCapBitmap}, {240, kCapProject}, {257, kCapPaint},
        {280, kCapSound}, {265, kCapModel}, {227, kCapHTML}, {259, kCapGradient}, {320, kCapActionScript},
        {333, kCapScrollbar}, {600, kCapEffect}, {222, kCapEvent}, {372, kCapTextField},
    };
    for (const IdCap& ic : kIdCaps)
        if (ChainHolds(row, ic.id))
            caps |= ic.cap;
    return caps;
}

// One descriptor per stand-in row, filled once.
const CUnitClass& StandInClass(int32_t row) {
    static CUnitClass classes[kRowCount + 1];
    static bool filled = false;
    if (!filled) {
        filled = true;
        for (int32_t r = 1; r <= kRowCount; ++r) {
            const ClassRow& c = kClasses[r - 1];
            int32_t argMax = RootOf(r) == kArray ? -1 : 0;
            // Display elements name "Sprite" as their script base class.
            const char* scriptBase = RootOf(r) == kArray && ChainHolds(r, kTypeImage) ? "Sprite" : nullptr;
            classes[r] = CUnitClass{c.typeId, c.name, nullptr, nullptr, nullptr, scriptBase, 0, argMax,
                                    StandInCaps(r), kDefaultDisplayColor, nullptr, nullptr};
        }
    }
    return classes[row];
}

}  // namespace

// An object stand-in for a class whose subsystem is not built yet.
class CStandInObject final : public CObject {
public:
    CStandInObject(int32_t row, uint32_t flags) : CObject(flags), row_(row) { AddChain(this, row); }
    const CUnitClass& Class() const override { return StandInClass(row_); }
    CUnit* Clone(uint32_t flags) override {
        CStandInObject* copy = new CStandInObject(row_, flags & kCloneFresh);
        CopyPropertiesTo(copy, flags);
        return copy;
    }
    CUnit* Duplicate(uint32_t flags) override { return Clone(flags); }

private:
    int32_t row_;
};

// A container stand-in (elements, sounds, frames, behaviour lists ...).
class CStandInArray final : public CArray {
public:
    CStandInArray(int32_t row, bool declare) : CArray(declare), row_(row) { AddChain(this, row); }
    const CUnitClass& Class() const override { return StandInClass(row_); }
    CUnit* Clone(uint32_t flags) override {
        CStandInArray* copy = new CStandInArray(row_, (flags & kCloneFresh) != 0 || ChainHolds(row_, kTypeEventDispatcher));
        CopyItemsTo(copy, flags);
        CopyPropertiesTo(copy, flags);
        return copy;
    }
    CUnit* Duplicate(uint32_t flags) override { return Clone(flags); }

private:
    int32_t row_;
};

// A value stand-in: the class's type id and name; deleted when its last reference goes, or, for a
// shared class, one instance that is its own copy.
class CStandInValue final : public CUnit {
public:
    explicit CStandInValue(int32_t row) : row_(row) {}
    const CUnitClass& Class() const override { return StandInClass(row_); }
    CUnit* Clone(uint32_t) override {
        if (IsShared())
            return this;
        return new CStandInValue(row_);
    }

private:
    int32_t row_;
};

namespace {

// The factories the higher layers registered, by class name.
std::unordered_map<std::string, ClassFactory>& ClassFactories() {
    static std::unordered_map<std::string, ClassFactory> factories;
    return factories;
}

ElementStandInMaker g_elementStandInMaker = nullptr;

// The prototype of one row: the real class where it is built, else its stand-in.
CUnit* MakePrototype(int32_t row) {
    int32_t flag = row >= 39 && row <= 58 ? 1 : 0;
    switch (row) {
        case 1: return GetNullUnit();
        case 2: return GetUndefinedUnit();
        case 3: return GetMathUnit();
        case 5: return NewFlagsUnit();
        case 20: return NewCollectionUnit();
        case 35: return new CXML();
        case 36: return NewXmlListPrototype();
        case 6: return NewNumberUnit(0);
        case 7: return NewIntegerUnit(0);
        case 8: return NewUnsignedUnit(0);
        case 9: return NewBooleanUnit(false);
        case 10: return NewStringUnit("");
        case 11: return NewPointUnit(0, 0);
        case 12: return NewRectangleUnit();
        case 14: return NewColorUnit(0, 0, 0, 255);
        case 15: return NewVector2DUnit(0, 0);
        case 16: return NewVector3DUnit(0, 0, 0);
        case 17: return NewVertex3DUnit(0, 0, 0);
        case 18: return NewRotate3DUnit(0, 0, 0, 0);
        case 19: return NewBox3DUnit();
        case 28: return NewMatrixUnit();
        case 30: return NewColorTransformUnit();
        case 39: return new CObject(1);
        case 42: return new CArray(true);
        default: break;
    }
    auto factory = ClassFactories().find(kClasses[row - 1].name);
    if (factory != ClassFactories().end())
        return factory->second();
    switch (RootOf(row)) {
        case kShared:
        case kValue: return new CStandInValue(row);
        case kArray:
            // Display classes stand in as elements; the project and the classes built on it keep
            // their plain container stand-ins.
            if (g_elementStandInMaker != nullptr && ChainHolds(row, kTypeImage) && !ChainHolds(row, 240))
                return g_elementStandInMaker(row, static_cast<uint32_t>(flag));
            // The event dispatcher builds its container part with declarations whatever its own flag.
            return new CStandInArray(row, flag != 0 || ChainHolds(row, kTypeEventDispatcher));
        default: return new CStandInObject(row, flag);
    }
}

struct AliasRow {
    const char* name;
    int16_t after;   // registered after this row
    int16_t target;  // row whose prototype it names; 0 with a fresh prototype of `fresh`'s row
    int16_t fresh;   // row of the class of a fresh prototype made only for the alias
    const char* byName;  // or: the class looked up by name
};

constexpr AliasRow kAliases[] = {
    {"float", 6, 6, 0, nullptr}, {"double", 6, 6, 0, nullptr}, {"int", 7, 7, 0, nullptr},
    {"uint", 8, 8, 0, nullptr}, {"bool", 9, 9, 0, nullptr}, {"string", 10, 10, 0, nullptr},
    {"Class", 41, 39, 0, nullptr},
    {"KeyInput", 250, 39, 0, nullptr}, {"Keyboard", 250, 39, 0, nullptr}, {"Input", 250, 39, 0, nullptr},
    {"ActionLoadVariables", 250, 39, 0, nullptr}, {"ActionCollision", 250, 39, 0, nullptr},
    {"ActionComment", 250, 39, 0, nullptr}, {"InputKey", 250, 39, 0, nullptr},
    {"ActionEvent", 250, 39, 0, nullptr}, {"PlaceEvent", 250, 39, 0, nullptr},
    {"PlaySoundEvent", 250, 39, 0, nullptr}, {"StopSoundEvent", 250, 39, 0, nullptr},
    {"RemoveEvent", 250, 39, 0, nullptr}, {"Show3DEvent", 250, 39, 0, nullptr},
    {"Wave3DEvent", 250, 39, 0, nullptr}, {"Hide3DEvent", 250, 39, 0, nullptr},
    {"MoveEvent", 250, 39, 0, nullptr}, {"MorphEvent", 250, 39, 0, nullptr},
    {"ActionScript", 250, 39, 0, nullptr}, {"Rotate3DEvent", 250, 39, 0, nullptr},
    {"Date", 250, 39, 0, nullptr},
    {"HideEvent", 250, 0, 42, nullptr}, {"ShowEvent", 250, 0, 42, nullptr}, {"WaveEvent", 250, 0, 42, nullptr},
    {"PingEvent", 250, 0, 42, nullptr}, {"ExplodeEvent", 250, 0, 42, nullptr},
    {"ModelScript", 250, 0, 42, nullptr},
    {"Color", 250, 0, 14, nullptr}, {"Rotation3D", 250, 0, 18, nullptr},
    {"JavaScript", 250, 0, 0, "ActionScript"}, {"EventScript", 250, 0, 0, "ScriptObject"},
    {"EventActions", 250, 0, 0, "ActionsObject"}, {"EventStop", 250, 0, 0, "EventStopMovie"},
    {"ActionPlayMovie", 250, 0, 0, "ActionPlay"}, {"ActionStopMovie", 250, 0, 0, "ActionStop"},
    {"ActionPlayScene", 250, 0, 0, "ActionGotoFrame"}, {"ActionDebug", 250, 0, 0, "ActionTrace"},
    {"ActionChoose", 250, 0, 0, "ActionShowSlide"}, {"EffectSlideFrom", 250, 0, 0, "EffectSlide"},
    {"EffectSlideTo", 250, 0, 0, "EffectSlide"}, {"EffectFrom", 250, 0, 0, "EffectPlace"},
    {"KeyboardActions", 250, 0, 0, "KeyboardElement"}, {"KeyHandler", 250, 0, 0, "KeyboardHandler"},
    {"MouseActions", 250, 0, 0, "MouseElement"},
};
static_assert(sizeof(kAliases) / sizeof(kAliases[0]) == 50);

bool g_registered = false;

}  // namespace

void SetElementStandInMaker(ElementStandInMaker make) { g_elementStandInMaker = make; }

void AddStandInChain(CObject* object, int32_t row) {
    if (row >= 1 && row <= kRowCount)
        AddChain(object, row);
}

const CUnitClass& StandInClassOfRow(int32_t row) { return StandInClass(row >= 1 && row <= kRowCount ? row : 1); }

void RegisterClassFactory(const char* className, ClassFactory make) {
    ClassFactories()[className] = make;
}

void RegisterPrototypes() {
    if (g_registered)
        return;
    g_registered = true;
    {
        // The methods every unit answers, registered from a plain unit that is not itself registered.
        CUnit root;
        root.RegisterMethods();
    }
    CUnit* prototypes[kRowCount + 1] = {};
    for (int32_t row = 1; row <= kRowCount; ++row) {
        prototypes[row] = MakePrototype(row);
        RegisterType(prototypes[row]);
        for (const AliasRow& a : kAliases) {
            if (a.after != row || row == kRowCount)
                continue;
            RegisterTypeAlias(prototypes[a.target], a.name);
        }
    }
    for (const AliasRow& a : kAliases) {
        if (a.after != kRowCount)
            continue;
        CUnit* prototype;
        if (a.target != 0)
            prototype = prototypes[a.target];
        else if (a.fresh != 0)
            prototype = MakePrototype(a.fresh);
        else
            prototype = FindClassPrototype(a.byName);
        RegisterTypeAlias(prototype, a.name);
    }
    // The image file classes follow the start-up entries, each once its folder has registered it;
    // so do the play and stop records of the timeline, which saved frames hold, and the page script.
    static const char* const kFileClasses[] = {"Bmp", "Gif", "Jpeg", "PNG", "Targa", "Photoshop", "PlayUnit", "StopUnit",
                                               "HTMLScript"};
    for (const char* name : kFileClasses) {
        auto factory = ClassFactories().find(name);
        if (factory != ClassFactories().end())
            RegisterType(factory->second());
    }
}
