// Object paths: texts that name an object from a start word ("project", "movie", "root" or
// "relative" with one backslash per level climbed) followed by property segments (".name") and
// item segments ("[name@tag]"), written by CObject::GetPath and resolved by CObject::FindByPath.
#pragma once

#include <cstdint>

class CObject;
class CString;

// Path forms of CObject::GetPath.
constexpr int32_t kPathRoot = 0;
constexpr int32_t kPathProject = 1;
constexpr int32_t kPathRelative = 2;

// The object the path names from object, or one shared empty Object (never counted or freed) when
// nothing is found.
CObject* FindByPathOrEmpty(CObject* object, const char* path);

// A link of a button or menu element: the project-form path of the linked object and whether it
// was set.
struct CLinkRecord {
    CString* path;
    uint8_t* linkSet;
};
void SetLinkPath(CLinkRecord& link, CObject* object);

// One page "option" line per object of the type under the object's root (and the root itself when
// asked), for select lists of objects. Names and paths are escaped for the page.
void WriteObjectOptions(CString& out, CObject* object, const char* typeName, bool includeRoot);

// A text from a document made safe for page-language text: "<", ">", "&" and the quote characters
// become character references, so that names cannot open tags or scripts in result lines and lists.
// One shared buffer, valid until the next call.
const char* EscapePageText(const char* text);
