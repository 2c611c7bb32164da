// The steps of a Flash 8 export that exist so far, for the tests: names and paths, the background,
// the definitions, the frames, the file. A frame can be held by a Stop on its deferred records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "swf/export_walk.h"
#include "swf/swf_export.h"
#include "swf/swf_record.h"

class CImage;
class CMovie;

namespace swf_test {

struct MovieExportOptions {
    int32_t holdFrame = -1;     // frame that traces "held" and stops the movie, -1 none
    uint32_t mode = 4;          // export-mode bits
    int32_t width = 400, height = 300;
    // The export driver's own steps around the walk (Flash 8): the copy is prepared as the driver
    // prepares it, the class code is assembled, the "_init_globals" sprite written, and the run the
    // class code started ends after the frames. Without them only names and paths are assigned.
    bool classCode = false;
    // Called with the export after names and paths, before the definitions.
    std::function<void(CSwfExport&)> prepared;
};

// Exports the movie's build array as it stands into a file of the test folder; the path.
std::string ExportMovieForTest(CMovie* movie, const std::string& fileName, const MovieExportOptions& options);

// A test element class's definitions: a solid square (DefineShape3) of the canvas's size and first
// pixel's colour, recorded as one placement (with the shadow flag for the shadow copy). Installed on the Bitmap row while a test needs it.
class SquareRowScope {
public:
    // On the Bitmap row, or on the row of another type id.
    explicit SquareRowScope(int32_t typeId = 226);
    ~SquareRowScope();
    SquareRowScope(const SquareRowScope&) = delete;
    SquareRowScope& operator=(const SquareRowScope&) = delete;

private:
    int32_t typeId_;
    CSwfWalkRow saved_;
};

}  // namespace swf_test
