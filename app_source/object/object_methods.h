// The script methods of the class "Object", which every object answers: questions about the object,
// its properties and its place in the tree, documents and files, the clipboard and the undo history.
//
// Some methods belong to parts of the program that build on the object model (document files, paths,
// windows, events, exports). Their rows are registered here all the same; the owning part installs its
// handler under the method's name with SetObjectMethodService, and until it does the method answers a
// neutral value (null, false, an empty text or 0) or, for names and files, works on the object's own
// fields.
#pragma once

#include <cstdint>

#include "object/method_table.h"
#include "object/object_forward.h"

// Registers the rows of "Object" for the prototype (the type registry calls it through the class
// descriptor).
void RegisterObjectMethods(CUnit* prototype);

// The rows in registration order (160).
extern const MethodRow kObjectMethods[];
extern const int32_t kObjectMethodCount;

// Installs (or, with null, removes) the handler that serves an Object method owned by another part.
void SetObjectMethodService(const char* methodName, MethodHandler handler);
MethodHandler FindObjectMethodService(const char* methodName);

// Gives an object its default name (the name part installs the numbered form).
using DefaultNameSetter = void (*)(CObject* object);
void SetDefaultNameSetter(DefaultNameSetter setter);
void ObjectSetDefaultName(CObject* object);

// What moveContent needs of the name, window and file parts, installed by them. Without them the
// dialog answers no and nothing is copied.
struct CContentCopyHooks {
    // The object's work folder.
    const char* (*WorkDirectory)(CObject* object);
    // Shows the page as a modal dialog on the object; true when the person confirmed it.
    bool (*ShowModalDialog)(const char* page, CObject* object);
    // Copies (flags 1) or moves (2) the content files of the tree below the object into the folder;
    // 4 replaces existing files, 8 bitmaps, 0x10 sounds, 0x20 other files.
    void (*CopyContentFiles)(CObject* start, const char* folder, uint32_t flags);
};
CContentCopyHooks& ContentCopyHooks();
