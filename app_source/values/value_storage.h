// The stored forms of values in object files. The scalar values, Null, Undefined and lists of units
// store themselves through their Save and Load operations (here too, as do the script engine's
// tokens in script/token_storage.cpp); the forms below serve the texts and the vector, colour,
// rectangle and box value classes, which call them from their own Save and Load.
#pragma once

#include <cstdint>

class CObjectFile;
class CString;

// A text as one stored string; a missing string loads as "".
bool SaveStoredText(CObjectFile& file, const CString& text);
bool LoadStoredText(CObjectFile& file, CString& text);

// ColorValue: bytes red, green, blue, alpha. Files of version 20000819 and older hold no alpha:
// it keeps the value it has.
void SaveColorValue(CObjectFile& file, const uint8_t rgba[4]);
bool LoadColorValue(CObjectFile& file, uint8_t rgba[4]);
// Vector2D (2 numbers) and Vector3D (3 numbers).
void SaveVectorValue(CObjectFile& file, const double* coordinates, int count);
bool LoadVectorValue(CObjectFile& file, double* coordinates, int count);
// Rectangle: left, top, right, bottom, stored as the numbers top, left, right, bottom.
void SaveRectangleValue(CObjectFile& file, const float ltrb[4]);
bool LoadRectangleValue(CObjectFile& file, float ltrb[4]);
// Box3D: left, top, front, right, bottom, back as variable-length integers (each truncated toward
// zero and taken as unsigned 32-bit; values the integer cannot carry make the save fail).
bool SaveBox3DValue(CObjectFile& file, const double values[6]);
bool LoadBox3DValue(CObjectFile& file, double values[6]);
// Rotate3D: axis order, then x, y, z. Files of version 20060617 and older hold one axis number a and
// one angle, which becomes x (a = 1), y (a = 2) or z (a = 3); the other angles keep their values.
void SaveRotate3DValue(CObjectFile& file, int32_t axisOrder, const double xyz[3]);
bool LoadRotate3DValue(CObjectFile& file, int32_t& axisOrder, double xyz[3]);
// Vertex3D: x, y, z, the flag word (1 normal present, 2 texture coordinates present), the normal
// when flag 1, u and v when flag 2. Files of version 20070720 and older hold x, y, z, u, v and no
// flag word (the flag word keeps its value).
struct Vertex3DFields {
    double x, y, z;
    float normal[3];
    float u, v;
    uint16_t flags;
};
void SaveVertex3DValue(CObjectFile& file, const Vertex3DFields& vertex);
bool LoadVertex3DValue(CObjectFile& file, Vertex3DFields& vertex);
