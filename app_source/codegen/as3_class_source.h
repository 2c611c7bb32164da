// The ActionScript 3 classes of a Flash 9 export, written as source: class names, the document class
// text assembled from the event-script registry (members, constructor parts, functions, globals and
// class definitions), and the frame player a document class carries in place of a SWF timeline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCodeString;
class CEventScripts;
class CObject;
class CStringList;

// The class name of an object: the prefix (none for the document, "C" for any other object) and the
// object's name, made a class name, made unique against the names in use and recorded there.
std::string AssignAs3ClassName(CObject* object, const char* prefix, bool document, CStringList& used);

// One frame-placement record of a child for the frame player: the frame (from 0) and the place values
// with their flag word (x 1, y 2, scaleX % 4, scaleY % 8, alpha % 16, rotation 32, visible 64, play 128).
struct CAs3PlaceRecord {
    int32_t frame = 0;
    int32_t flags = 0;
    std::vector<std::string> values;  // in flag order, as written into the table
};

// What the frame player knows of a document's timeline.
struct CAs3Timeline {
    int32_t frameCount = 0;
    std::vector<std::string> labelNames;  // the named frames, in frame order
    std::vector<int32_t> labelFrames;
    bool startPlaying = true;
    bool needsPlayer = false;  // a frame asked for it
    // The children with place records, each by its export variable name.
    struct Child {
        CObject* element = nullptr;
        std::string exportName;
        std::vector<CAs3PlaceRecord> records;
    };
    std::vector<Child> children;
};

// Registers the frame player of the document for the mode: member variables, the frame step run on
// every enterFrame, the playback methods and the placement method; the children's tables go in with
// each child's class. Nothing outside the Flash 9 modes or when no frame and no child needs it. True
// when the player was registered.
bool WriteAs3TimelinePlayer(CEventScripts& registry, CObject* document, const CAs3Timeline& timeline, int32_t mode);
// The three tables of a child with place records ("frames", "indices", "places").
void WriteTimelineTables(const CAs3Timeline::Child& child, CCodeString& text);

// The document class for ActionScript 3 source (mode 0x20): the package with its imports, the class
// from the registry, the file-level globals, the classes of the children (players: the children's
// placement records), then the class definitions. playerFrames: the document's frame functions
// (entries of kind 0x800) are written as its methods.
void WriteAs3DocumentClass(CEventScripts& registry, CObject* document, const char* className, bool playerFrames,
                           const std::vector<CAs3Timeline::Child>& players, CCodeString& text);
// The constructor text of the document class for the mode: the registry code of kind 0x2, the
// document's enterFrame listener, the child creation lines (as3_classes.h), then kinds 0x4 and 0x20.
void WriteAs3ConstructorText(CEventScripts& registry, CObject* document, CCodeString& text);
// Takes the document's enterFrame listener registration out of its constructor code of kind 0x20 and
// answers it (empty when there is none), to be added before any child exists: enterFrame reaches the
// listeners in the order they were added, so the frame player places each frame before the elements'
// own frame code runs, and moves made on the first frame stay.
std::string TakeFrameListenerRegistration(CEventScripts& registry, CObject* document, int32_t mode, std::string& third);
// Makes the text end with exactly n line breaks ("\n" or CR LF).
void EndTextWithLineBreaks(CCodeString& text, int32_t n);
