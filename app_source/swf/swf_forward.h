// Names of the SWF record classes, for headers that only pass records around.
#pragma once

class CSwfRecord;
class CSwfMovie;
class CSwfSprite;
class CSwfTag;
class CSwfCharacterTag;
class CSwfMatrix;
class CSwfColorTransform;
class CSwfAction;
class CSwfDoAction;
class CSwfDoInitAction;
class CSwfFillStyleBase;
class CSwfGradientFill;
class CSwfShapeRecord;
class CSwfShapeRecords;
class CSwfDefineShape3;
class CShapeOutline;
struct CSwfRgba;
