// Makers of the control, display-list, bitmap and sound tags. Each answers a tag whose body is filled;
// the character-defining ones (sounds, bitmaps) take the next character id.
#pragma once

#include <cstdint>

#include "swf/swf_fields.h"
#include "swf/swf_forward.h"
#include "swf/swf_record.h"

CSwfTag* MakeSwfSetBackgroundColor(CSwfRgba colour);
CSwfTag* MakeSwfFrameLabel(const char* text);
CSwfTag* MakeSwfRemoveObject2(int32_t depth);
// The matrix and colour transform are encoded into the body; the caller keeps them.
CSwfTag* MakeSwfPlaceObject2(bool hasClipDepth, bool hasRatio, bool hasCharacter, bool move, int32_t depth,
                             int32_t characterId, CSwfMatrix* matrix, CSwfColorTransform* colorTransform,
                             int32_t ratio, const char* name, int32_t clipDepth);
// UseNetwork is set when the security text is exactly "network".
CSwfTag* MakeSwfFileAttributes(const char* security, bool actionScript3);

// Sounds: raw 8-bit mono bytes; 16-bit mono samples compressed as ADPCM; MP3 frames.
CSwfCharacterTag* MakeSwfDefineSoundRaw(int32_t sampleCount, int32_t sampleRate, const uint8_t* samples);
CSwfCharacterTag* MakeSwfDefineSoundAdpcm(int32_t sampleCount, int32_t sampleRate, const int16_t* samples);
CSwfCharacterTag* MakeSwfDefineSoundMp3(int32_t sampleCount, int32_t sampleRate, int32_t channels,
                                        const uint8_t* mp3, int32_t byteCount);

// Lossless bitmaps (tag 20 or 36) of format 3 (colour-mapped, rows padded to 4 bytes) or 5 (32-bit
// pixels). The colour table has 4 bytes an entry (red, green, blue, alpha); tag 20 writes 3 of them.
CSwfCharacterTag* MakeSwfDefineBitsLossless(int32_t tagCode, int32_t format, int32_t width, int32_t height,
                                            const uint8_t* pixels, int32_t pixelByteCount,
                                            const uint8_t* colourTable, int32_t colourCount);
// A JPEG file with one alpha byte per pixel.
CSwfCharacterTag* MakeSwfDefineBitsJpeg3(const uint8_t* jpeg, int32_t jpegLength, const uint8_t* alpha,
                                         int32_t alphaLength);
// A whole JPEG file, framed by an empty JPEG stream marker pair and a closing marker.
CSwfCharacterTag* MakeSwfDefineBitsJpeg2(const uint8_t* jpeg, int32_t jpegLength);
