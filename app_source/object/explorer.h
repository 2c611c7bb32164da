// The object explorer: any object as an expandable tree of page-language text. Each branch's open
// state is a named flag in the explored object's flag set, so a page can bind it through a path.
#pragma once

#include "object/object_forward.h"

void WriteObjectNode(CString& page, CUnit* unit, const char* path, const char* parentPath, const char* indexText);
void WriteFlagsBranch(CString& page, CObject* object, const char* path, const char* indent);
void WriteNamesBranch(CString& page, CObject* object, const char* path, const char* indent);
void WritePropertyBranch(CString& page, CObject* object, const char* path, const char* indent, bool showHeader);
void WriteMethodBranch(CString& page, CObject* object, const char* path, const char* indent);
void WriteArrayBranch(CString& page, CArray* array, const char* path, const char* indent);

// Script-method handlers of "Object" (explore, debugProperties, debugArray) and of the application
// object (showObjectHeirarchy).
CUnit* Object_explore(CUnit* self, CMethodCall& call);
CUnit* Object_debugProperties(CUnit* self, CMethodCall& call);
CUnit* Object_debugArray(CUnit* self, CMethodCall& call);
CUnit* Interface_showObjectHeirarchy(CUnit* self, CMethodCall& call);
// The container of one object per registered class that showObjectHeirarchy shows.
CArray* MakeTypesArray();

// Opens a new page window with the page source and stores the value in the page object's property of
// that name; installed by the window framework. False when no window could be opened.
using PageWindowOpener = bool (*)(const char* pageSource, const char* propertyName, CObject* value);
void SetPageWindowOpener(PageWindowOpener opener);
