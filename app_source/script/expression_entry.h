// One expression text compiled and evaluated in one go, outside any script unit: the preprocessor's
// conditions, the page engine's attribute scripts and inputs, element code.
#pragma once

#include <cstdint>

class CObject;
class CUnit;

// The value of the text, with object as the current object and thisObject as the object its names
// bind to; null after a reported failure, and for an empty or absent text.
CUnit* EvaluateExpressionText(CObject* object, const char* text, CUnit* thisObject, uint8_t flag);
CUnit* ResolveExpression(CObject* object, const char* text, const char* sourceName, int32_t line,
                         int32_t singleValueFlag);
// The same with the object's property "object" standing for the bound object while it runs.
CUnit* ResolveExpressionFor(CObject* object, const char* text, CObject* boundObject, const char* sourceName,
                            int32_t line);
