/*
 * Writes values to object files and reads them back, field by field and without names or lengths.
 * Each load therefore has to read exactly what the matching save wrote, in the same order, or
 * everything after it is misread. Scalars and lists do this in their own Save and Load, while the
 * free functions work on plain arrays and structs passed in by the value classes. Where a form
 * changed over time, the load compares the file's version and reads the older layout; the saves
 * write the newer one.
 */
#include "values/value_storage.h"

#include <cmath>

#include "core/object_file.h"
#include "object/repeated_texts.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/collection_unit.h"
#include "values/flags.h"
#include "values/value_units.h"

namespace {

// Each constant is the last version that still has the older form, which is why the loads compare
// with > and not >=.
constexpr uint32_t kColorAlphaVersion = 20000819;
constexpr uint32_t kRotateAxisVersion = 20060617;
constexpr uint32_t kVertexFlagsVersion = 20070720;

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

bool SaveStoredText(CObjectFile& file, const CString& text) {
    file.WriteString(text.data);
    return true;
}

bool LoadStoredText(CObjectFile& file, CString& text) {
    text = TextOrEmpty(file.ReadString());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Scalar values

bool CBooleanUnit::Save(CObjectFile& file) {
    file.WriteByte(value ? 1 : 0);
    return true;
}
bool CBooleanUnit::Load(CObjectFile& file) {
    value = file.ReadByte() != 0;
    return true;
}

bool CIntegerUnit::Save(CObjectFile& file) {
    file.WriteU32(static_cast<uint32_t>(value));
    return true;
}
bool CIntegerUnit::Load(CObjectFile& file) {
    value = static_cast<int32_t>(file.ReadU32());
    return true;
}

// The result of the write is passed on, so a value the variable-length form cannot carry makes the
// save fail.
bool CUnsignedUnit::Save(CObjectFile& file) { return file.WriteVarUInt(static_cast<int32_t>(value)); }
bool CUnsignedUnit::Load(CObjectFile& file) {
    value = file.ReadVarUInt();
    return true;
}

bool CNumberUnit::Save(CObjectFile& file) {
    // Numbers are stored in single precision, so a double such as 0.1 comes back slightly changed,
    // as about 0.10000000149.
    file.WriteNumber(static_cast<float>(value));
    return true;
}
bool CNumberUnit::Load(CObjectFile& file) {
    value = file.ReadNumber();
    return true;
}

bool CStringUnit::Save(CObjectFile& file) { return SaveStoredText(file, text); }
// A document's string values often repeat (the labels of its elements): one read again is shown from
// its lasting copy.
bool CStringUnit::Load(CObjectFile& file) {
    // One cache per thread, kept across calls and files, so that loads on different threads do not
    // share it.
    static constinit thread_local CRepeatedTexts recent{};
    const char* stored = file.ReadString();
    const char* read = TextOrEmpty(stored);
    // A text of the file's table is compared a word at a time.
    if (recent.ShowIfRepeated(text, read, stored != nullptr && file.TextsReadByWords())) return true;
    text = read;
    recent.Remember(text.data, text.length);
    return true;
}

bool CNullUnit::Save(CObjectFile&) { return true; }
bool CNullUnit::Load(CObjectFile&) { return true; }
bool CUndefinedUnit::Save(CObjectFile&) { return true; }
bool CUndefinedUnit::Load(CObjectFile&) { return true; }

bool CFlags::Save(CObjectFile& file) {
    if (!file.WriteVarUInt(names.Count())) return false;
    for (int32_t i = 0; i < names.Count(); ++i) file.WriteString(names.GetAt(i));
    return true;
}
bool CFlags::Load(CObjectFile& file) {
    uint32_t count = file.ReadVarUInt();
    // Names are added to those already present. The overrun test ends the loop early when a
    // damaged count promises more names than the file holds.
    for (uint32_t i = 0; i < count && !file.Overrun(); ++i) names.Add(TextOrEmpty(file.ReadString()));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lists of units

bool CCollectionUnit::Save(CObjectFile& file) {
    if (!file.WriteVarUInt(Count())) return false;
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* item = At(i);
        // The class name goes before the item's own data because the load needs it to create a
        // unit of the right class. Items must not be null here.
        file.WriteString(item->GetClassName());
        if (!item->Save(file)) return false;
    }
    return true;
}

bool CCollectionUnit::Load(CObjectFile& file) {
    uint32_t count = file.ReadVarUInt();
    for (uint32_t i = 0; i < count && !file.Overrun(); ++i) {
        CUnit* item = CreateObjectByName(TextOrEmpty(file.ReadString()), nullptr);
        // An unknown class ends the whole load: no item length is stored, so there is no way to
        // skip to the next item.
        if (!item) return false;
        // This reference keeps the new unit alive during its Load and is released on both paths,
        // so a unit that fails to load is given up without entering the list. Items pushed earlier
        // stay.
        AddReference(item);
        bool ok = item->Load(file);
        if (ok) Push(item);
        ReleaseReference(item);
        if (!ok) return false;
    }
    return !file.Overrun();
}


// ---------------------------------------------------------------------------------------------
// Vectors, colours, rectangles and boxes

void SaveColorValue(CObjectFile& file, const uint8_t rgba[4]) {
    for (int i = 0; i < 4; ++i) file.WriteByte(rgba[i]);
}

bool LoadColorValue(CObjectFile& file, uint8_t rgba[4]) {
    for (int i = 0; i < 3; ++i) rgba[i] = file.ReadByte();
    if (file.Version() > kColorAlphaVersion) rgba[3] = file.ReadByte();
    return true;
}

void SaveVectorValue(CObjectFile& file, const double* coordinates, int count) {
    for (int i = 0; i < count; ++i) file.WriteNumber(static_cast<float>(coordinates[i]));
}

bool LoadVectorValue(CObjectFile& file, double* coordinates, int count) {
    for (int i = 0; i < count; ++i) coordinates[i] = file.ReadNumber();
    return true;
}

// The first two numbers are swapped against the array order, here and in the load; change both or
// neither.
void SaveRectangleValue(CObjectFile& file, const float ltrb[4]) {
    file.WriteNumber(ltrb[1]);
    file.WriteNumber(ltrb[0]);
    file.WriteNumber(ltrb[2]);
    file.WriteNumber(ltrb[3]);
}

bool LoadRectangleValue(CObjectFile& file, float ltrb[4]) {
    ltrb[1] = file.ReadNumber();
    ltrb[0] = file.ReadNumber();
    ltrb[2] = file.ReadNumber();
    ltrb[3] = file.ReadNumber();
    return true;
}

bool SaveBox3DValue(CObjectFile& file, const double values[6]) {
    for (int i = 0; i < 6; ++i) {
        double t = std::isfinite(values[i]) ? std::trunc(values[i]) : 0;
        // The remainder brings large values into the range of the 64-bit cast, and the cast to
        // unsigned then wraps negatives. So 4294967301 becomes 5, and -1.5 is cut to -1 and
        // becomes 4294967295. Infinity and NaN were turned into 0 above.
        uint32_t u = static_cast<uint32_t>(static_cast<int64_t>(std::fmod(t, 4294967296.0)));
        if (!file.WriteVarUInt(static_cast<int32_t>(u))) return false;
    }
    return true;
}

bool LoadBox3DValue(CObjectFile& file, double values[6]) {
    for (int i = 0; i < 6; ++i) values[i] = static_cast<double>(file.ReadVarUInt());
    return true;
}

void SaveRotate3DValue(CObjectFile& file, int32_t axisOrder, const double xyz[3]) {
    file.WriteVarUInt(axisOrder);
    SaveVectorValue(file, xyz, 3);
}

bool LoadRotate3DValue(CObjectFile& file, int32_t& axisOrder, double xyz[3]) {
    if (file.Version() > kRotateAxisVersion) {
        axisOrder = static_cast<int32_t>(file.ReadVarUInt());
        return LoadVectorValue(file, xyz, 3);
    }
    uint32_t axis = file.ReadVarUInt();
    double angle = file.ReadNumber();
    // Axis numbers count from 1, so axis 2 sets xyz[1]. For any other number the angle has still
    // been read, which keeps the file position right, but nothing is set; axisOrder keeps its
    // value in this older form.
    if (axis >= 1 && axis <= 3) xyz[axis - 1] = angle;
    return true;
}

void SaveVertex3DValue(CObjectFile& file, const Vertex3DFields& vertex) {
    file.WriteNumber(static_cast<float>(vertex.x));
    file.WriteNumber(static_cast<float>(vertex.y));
    file.WriteNumber(static_cast<float>(vertex.z));
    // The flag word has to come before the optional parts, since the load decides from it what to
    // read next. With flags 2 the file goes on with u and v directly and holds no normal.
    file.WriteVarUInt(vertex.flags);
    if (vertex.flags & 1)
        for (float n : vertex.normal) file.WriteNumber(n);
    if (vertex.flags & 2) {
        file.WriteNumber(vertex.u);
        file.WriteNumber(vertex.v);
    }
}

bool LoadVertex3DValue(CObjectFile& file, Vertex3DFields& vertex) {
    vertex.x = file.ReadNumber();
    vertex.y = file.ReadNumber();
    vertex.z = file.ReadNumber();
    if (file.Version() > kVertexFlagsVersion) {
        vertex.flags = static_cast<uint16_t>(file.ReadVarUInt());
        // A part whose flag is missing is not read, and its fields keep the values they had.
        if (vertex.flags & 1)
            for (float& n : vertex.normal) n = file.ReadNumber();
        if (vertex.flags & 2) {
            vertex.u = file.ReadNumber();
            vertex.v = file.ReadNumber();
        }
    } else {
        vertex.u = file.ReadNumber();
        vertex.v = file.ReadNumber();
    }
    return true;
}
