// Declarations only: the unit and object family, for headers that name these types by pointer or
// reference and need nothing more.
#pragma once

class CUnit;
struct CUnitClass;
class CObject;
class CArray;
class CMethodCall;
class CCollectionUnit;
class CFlags;
class CNumberUnit;
class CIntegerUnit;
class CUnsignedUnit;
class CStringUnit;
class CBooleanUnit;

class CScriptContext;
class CObjectFile;
class CString;
class CStringList;
struct CVector;
