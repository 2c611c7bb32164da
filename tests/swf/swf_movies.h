// Movies built from records alone, for the outside judges: every record kind in one movie, small
// movies to be drawn for the screenshots, and helpers to write them and run outside programs.
#pragma once

#include <cstdint>
#include <string>

#include "support/test_files.h"
#include <vector>

#include "swf/swf_action.h"
#include "swf/swf_record.h"

namespace swf_test {

// What the catalogue defines, by character id, so that tests can look for it.
struct CatalogueIds {
    int32_t lineAndCurves, linear, radial, lossless2, lossless2Fill, lossless, losslessFill, jpeg3, jpeg3Fill, morph,
        font, fontInfo, text, font2, text2, editText, button, rawSound, adpcmSound;
};

// Every record kind: shapes, gradients, bitmaps, morph, fonts and texts, a button sprite, sounds,
// actions, labels and removals, in three frames. Version 5 leaves out what it cannot hold (alpha
// shapes, DefineFont2, DoInitAction, JPEG3, Lossless2, morphs).
CatalogueIds AddCatalogue(CSwfMovie& movie, int32_t version);
// The lines the catalogue's actions trace, in order, before any click.
std::vector<std::string> CatalogueTraces();

// A JPEG2 (framed as the writer frames it) placed in a version 7 movie.
void AddJpeg2Movie(CSwfMovie& movie);

// The JPEG fixture: 16 x 16 pixels of red and blue quarters.
std::vector<uint8_t> JpegFixture();

// Action list helpers.
void Push(CSwfDoAction& a, const char* text);
void PushInt(CSwfDoAction& a, int32_t v);
void Code(CSwfDoAction& a, int32_t code);
// trace(text)
void Trace(CSwfDoAction& a, const char* text);

// Writes the movie to the test folder and answers the path.
std::string WriteMovie(CSwfMovie& movie, const std::string& name, int32_t version, int32_t width, int32_t height,
                       double rate);
// Output (standard output and error) and exit status of a command made of our own paths.
int RunCommand(const std::string& command, std::string& output);
// The folder of the pinned npm judges in the build tree, installed on first use.
std::string NpmJudges();

}  // namespace swf_test
