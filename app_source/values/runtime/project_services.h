// What the runtime classes need of a project (the document that runs a script) until the timeline,
// which owns projects, installs its own: the stage size, the frame rate and the cursor-hidden flag.
#pragma once

#include "object/object_forward.h"

struct CProjectServices {
    // The width and height of the project's bounding rectangle.
    double (*boundsWidth)(CObject* project);
    double (*boundsHeight)(CObject* project);
    double (*getFrameRate)(CObject* project);
    // Sets the frame rate; the project ignores rates it does not allow.
    void (*setFrameRate)(CObject* project, double rate);
    // While set, the project's pointer moves show no cursor.
    void (*setCursorHidden)(CObject* project, bool hidden);
};

// Installs the services (a null member keeps the default: a size of 0, a rate of 20, nothing set).
void SetProjectServices(const CProjectServices& services);
const CProjectServices& ProjectServices();
