// The page language's shared markup pieces: the tag scanner, the tag reader that the page engine, the
// XML reader and CString::GetTagAttribute use, and the character-entity table.
#pragma once

#include <cstdint>

class CString;
class CStringList;

// Moves the cursor to the next "<" followed by `name` (a prefix, compared ignoring case) and returns the
// number of bytes passed; -1 with the cursor on the terminating zero when the text ends first.
int FindTag(const char*& cursor, const char* name);

// Reads one tag at the cursor into the name and two parallel lists of attribute names and values, and
// sets the self-closing flag when one is given. Leaves the cursor behind the tag (or on a "<" that cut it
// short) and returns false only when the text ended inside the tag.
bool ReadTag(const char*& cursor, CString& name, CStringList& attributeNames, CStringList& attributeValues,
             bool* selfClosing = nullptr);

// The 45 named character entities: each gives one byte of the Windows-1252 code page. The index of the
// name (compared ignoring case, over exactly `length` bytes), or -1.
constexpr int kEntityCount = 45;
int FindEntity(const char* name, int length);
const char* EntityName(int index);
unsigned char EntityByte(int index);

// Entities that stand for a picture ("euro", "bullet", "bluebullet", "redbullet", "bigdrop"): the index
// of the name (ignoring case, over `length` bytes), or -1; and the resource id of the picture.
constexpr int kPictureEntityCount = 5;
int FindPictureEntity(const char* name, int length);
int PictureEntityResourceId(int index);
