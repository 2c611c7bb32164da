// Conversions of property records read from files of older versions: renamed properties,
// percentages turned into fractions and back, vector properties split into pairs of number
// properties, and properties given up.
#pragma once

#include <cstdint>

class CObject;
class CString;
class CUnit;

// Passes one loaded property (name and value as the file of that version holds them) through the
// conversions for the object that receives it. True when the property is to be set, under the
// name left in `name`; false when it was split into other properties or dropped (the caller then
// disposes of the value). The value may have been changed in place.
bool ConvertLoadedProperty(CObject* object, CString& name, CUnit* value, uint32_t version);
// The newest file version that any property conversion applies to; later files need none.
constexpr uint32_t kLastConvertedVersion = 20071112;

// x and y of a two-dimensional vector value.
bool GetVectorXY(CUnit* vector, double& x, double& y);
void SetVectorXY(CUnit* vector, double x, double y);
