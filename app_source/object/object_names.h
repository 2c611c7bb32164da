// Names and files of objects: naming rules and default names, the file, load-file and export-file
// names, the work folder for relative names, Save As, Export and Export As, moving and copying
// content files, and opening and closing the windows of an object.
#pragma once

#include <cstdint>

class CObject;
class CString;

// Whether the object can hold "name" or "flags" as an ordinary property: only an instance of a script
// class or a plain object or array can (CObject::IsOrdinaryProperty decides for those); every other
// object keeps them in its own fields. A cheap test: the loader names every object it reads.
bool MayHoldOrdinaryNames(const CObject& o);
// Names an object as SetName(text, 0) does, for the name a loader read (null reads as ""). With
// byWords the text can be read CRepeatedTexts::kWordBytes bytes from its start (a text of a file's
// string table while CObjectFile::TextsReadByWords()), and a name stored lately is found a word at a
// time.
void SetLoadedName(CObject& o, const char* text, bool byWords);

// Forgets the current folder set by CObject::SetCurrentFolderFromFile.
void ClearCurrentFolder();
const char* CurrentFolder();

// The base name of a path: its file part cut at its first "." unless a "#" comes before it
// (shared buffer).
const char* PathBaseName(const char* path);

// What objects need of the window framework to open, raise and close their windows. The shell
// installs its host; without one nothing is shown: Open answers false and a query to save a
// modified object refuses.
class DocumentWindowHost {
public:
    virtual ~DocumentWindowHost() = default;
    // A floating window that shows the object: raise it and answer true, or answer false.
    virtual bool RaiseFloatingWindow(CObject* object) = 0;
    // Asks every window that shows an object inside parent, other than object, to close.
    virtual void CloseWindowsInside(CObject* parent, CObject* except) = 0;
    // Shows the properties page of the object in a dialog window named title with the added class
    // name; the page is a page name or (for script-declared classes) page source.
    virtual bool OpenDialogWindow(CObject* object, const char* page, bool pageIsSource, const char* title,
                                  const char* windowClass) = 0;
    // Shows the page as a modal dialog on the object; false when it cannot be shown, else result
    // receives the dialog's answer.
    virtual bool ShowModalPage(CObject* object, const char* page, bool& result) = 0;
    // Sets the title of the object's own window.
    virtual void SetWindowTitle(CObject* object, const char* title) = 0;
    // Enables the main window again and destroys the object's own window.
    virtual void DestroyOwnWindow(CObject* object) = 0;
};
void SetDocumentWindowHost(DocumentWindowHost* host);
DocumentWindowHost* GetDocumentWindowHost();

// Runs a script-declared class's "getDialog" function; null when none answered. The script engine
// installs it.
using ScriptDialogCaller = const char* (*)(CObject* object, void* call);
void SetScriptDialogCaller(ScriptDialogCaller caller);
