// JPEG files through libjpeg-turbo, with source and destination managers over the program's file
// object. Canvas rows (blue, green, red) go to and come from the library unconverted.
//
// The library ends a failing operation through its error manager, which jumps back to the setjmp of
// the operation: the functions holding that setjmp keep no C++ object with a destructor alive.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "core/file.h"
#include "object/object_paths.h"
#include "orvo_core_error/orvo_core_error.h"
#include "raster/formats/image_formats.h"

namespace {

// Reads and writes JPEG images between an open file and the element's canvas in blue, green, red
// order. ReadFrom and WriteTo each allocate one zeroed state block that holds the library object,
// the error jump and the file buffer, then run Decode or Encode on it and destroy the library
// object whether or not that succeeded. The library pulls or pushes bytes through the source and
// destination callbacks, one buffer at a time. A library error in any of them returns to the
// running Decode or Encode, which answers false.
constexpr int32_t kJpegBufferSize = 4096;

struct JpegError {
    // Must stay the first member: the library hands back a pointer to it, which the error
    // callbacks cast to the whole struct. The source and destination structs rely on the same
    // layout.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// The library requires this callback not to return. The jump makes setjmp yield 1, so Decode or
// Encode returns false.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings about damaged data end the operation too: a corrupt file is refused, not half shown.
void JpegEmitMessage(j_common_ptr info, int level) {
    if (level < 0)
        longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

// ---- reading ----

struct JpegSource {
    jpeg_source_mgr manager;
    CFile* file;
    JOCTET buffer[kJpegBufferSize];
};

// Returns the bytes read, which is fewer than n near the end: with 10 bytes left and n = 4096 it
// reads 10. It gives 0 at the end of the file or when the read fails.
int32_t JpegFileRead(CFile* file, void* buffer, int32_t n) {
    int32_t count = file->Remaining();
    if (count > n)
        count = n;
    if (count <= 0 || !file->Read(buffer, count))
        return 0;
    return count;
}

void SourceInit(j_decompress_ptr) {}

// Reads ahead by up to a whole buffer, so after decoding the file position may lie beyond the end
// of the image.
boolean SourceFill(j_decompress_ptr info) {
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    int32_t n = JpegFileRead(source->file, source->buffer, kJpegBufferSize);
    if (n <= 0)
        ERREXIT(info, JERR_INPUT_EOF);
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

void SourceSkip(j_decompress_ptr info, long n) {
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    // With 4096 bytes buffered, a skip of 10000 drops 4096, refills, drops 4096 more, refills,
    // then steps over the remaining 1808. If the file ends first, SourceFill jumps out of the
    // loop.
    while (n > static_cast<long>(source->manager.bytes_in_buffer)) {
        n -= static_cast<long>(source->manager.bytes_in_buffer);
        SourceFill(info);
    }
    if (n > 0) {
        source->manager.next_input_byte += n;
        source->manager.bytes_in_buffer -= static_cast<size_t>(n);
    }
}

void SourceTerm(j_decompress_ptr) {}

struct ReadState {
    jpeg_decompress_struct info;
    JpegError error;
    JpegSource source;
    // Kept here, not in a local of Decode, so that ReadFrom can free it after an error jump. It
    // stays null for images that need no conversion.
    JSAMPROW convertRow;  // one row of grey or CMYK samples before the conversion to blue, green, red
    CImageFile* element;
    const char* name;
    // Set when decoding stopped over size or memory, so that ReadFrom does not also report a bad
    // file format.
    bool tooLarge;
};

// Rows of four components (CMYK, inverted when Adobe wrote them) become blue, green, red.
void CmykToBgr(const JSAMPLE* in, uint8_t* out, int32_t n, bool inverted) {
    for (int32_t x = 0; x < n; ++x, in += 4, out += 3) {
        // After this step 255 means no ink, whichever way the file stored it.
        int32_t c = inverted ? in[0] : 255 - in[0];
        int32_t m = inverted ? in[1] : 255 - in[1];
        int32_t y = inverted ? in[2] : 255 - in[2];
        int32_t k = inverted ? in[3] : 255 - in[3];
        // Adding 127 rounds to the nearest value: 100 * 101 = 10100 gives 40, where plain division
        // would give 39.
        out[0] = static_cast<uint8_t>((y * k + 127) / 255);
        out[1] = static_cast<uint8_t>((m * k + 127) / 255);
        out[2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
}

bool Decode(ReadState* s) {
    if (setjmp(s->error.jump))
        return false;
    jpeg_create_decompress(&s->info);
    // Set after the create call, which clears the whole struct except the error manager and client
    // data.
    s->info.src = &s->source.manager;
    jpeg_read_header(&s->info, TRUE);
    bool cmyk = s->info.jpeg_color_space == JCS_CMYK || s->info.jpeg_color_space == JCS_YCCK;
    // The library converts YCCK to CMYK but not CMYK to blue, green, red, so CmykToBgr does that
    // last step.
    s->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    // Fills in the output size early, so an oversized image is refused before the library
    // allocates its working memory.
    jpeg_calc_output_dimensions(&s->info);
    if (!s->element->CheckHeaderSize(s->name, s->info.output_width, s->info.output_height, kPixelBgr)) {
        s->tooLarge = true;
        return false;
    }
    jpeg_start_decompress(&s->info);
    CImageFile* element = s->element;
    int32_t w = static_cast<int32_t>(s->info.output_width);
    if (!element->SetBitmapSize(w, static_cast<int32_t>(s->info.output_height), kPixelBgr) ||
        !element->AllocateBitmap()) {
        s->tooLarge = true;
        return false;
    }
    if (cmyk) {
        s->convertRow = static_cast<JSAMPROW>(std::malloc(static_cast<size_t>(w) * 4));
        if (s->convertRow == nullptr) {
            s->tooLarge = true;
            return false;
        }
    }
    CBitmapData* data = element->GetBitmapData();
    while (s->info.output_scanline < s->info.output_height) {
        uint8_t* target = data->SeekPixel(0, static_cast<int32_t>(s->info.output_scanline));
        JSAMPROW row = cmyk ? s->convertRow : target;
        jpeg_read_scanlines(&s->info, &row, 1);
        if (cmyk)
            CmykToBgr(s->convertRow, target, w, s->info.saw_Adobe_marker);
    }
    // Reads on to the end marker, so a file cut off after its last row still fails.
    jpeg_finish_decompress(&s->info);
    return true;
}

// ---- writing ----

struct JpegDestination {
    jpeg_destination_mgr manager;
    CFile* file;
    JOCTET buffer[kJpegBufferSize];
};

int32_t JpegFileWrite(CFile* file, const void* buffer, int32_t n) { return file->Write(buffer, n) ? n : 0; }

void DestinationInit(j_compress_ptr info) {
    auto* d = reinterpret_cast<JpegDestination*>(info->dest);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = kJpegBufferSize;
}

boolean DestinationEmpty(j_compress_ptr info) {
    auto* d = reinterpret_cast<JpegDestination*>(info->dest);
    // Writes the whole buffer without looking at free_in_buffer, as the library expects when it
    // calls this.
    if (JpegFileWrite(d->file, d->buffer, kJpegBufferSize) != kJpegBufferSize)
        ERREXIT(info, JERR_FILE_WRITE);
    DestinationInit(info);
    return TRUE;
}

void DestinationTerm(j_compress_ptr info) {
    auto* d = reinterpret_cast<JpegDestination*>(info->dest);
    // Bytes still waiting: with 4000 free, 96 are written. An exactly empty buffer writes nothing.
    int32_t n = kJpegBufferSize - static_cast<int32_t>(d->manager.free_in_buffer);
    if (n > 0 && JpegFileWrite(d->file, d->buffer, n) != n)
        ERREXIT(info, JERR_FILE_WRITE);
}

struct WriteState {
    jpeg_compress_struct info;
    JpegError error;
    JpegDestination destination;
    CBitmapData* data;
    int32_t quality;
};

bool Encode(WriteState* s) {
    if (setjmp(s->error.jump))
        return false;
    jpeg_create_compress(&s->info);
    s->info.dest = &s->destination.manager;
    s->info.image_width = static_cast<JDIMENSION>(s->data->width);
    s->info.image_height = static_cast<JDIMENSION>(s->data->height);
    s->info.input_components = 3;
    s->info.in_color_space = JCS_EXT_BGR;
    // Needs the input colour space set first, because the defaults are chosen from it.
    jpeg_set_defaults(&s->info);
    jpeg_default_colorspace(&s->info);
    // TRUE keeps the quantisation values within the baseline limit of 255. The library itself
    // clamps quality to 1 to 100.
    jpeg_set_quality(&s->info, s->quality, TRUE);
    jpeg_start_compress(&s->info, TRUE);
    while (s->info.next_scanline < s->info.image_height) {
        JSAMPROW row = s->data->SeekPixel(0, static_cast<int32_t>(s->info.next_scanline));
        jpeg_write_scanlines(&s->info, &row, 1);
    }
    jpeg_finish_compress(&s->info);
    return true;
}

void SetErrorManager(JpegError& error, jpeg_error_mgr* (*standard)(jpeg_error_mgr*)) {
    // The standard setup fills every callback, so the replacements have to come after it.
    standard(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegEmitMessage;
    error.manager.output_message = JpegOutputMessage;
}

}  // namespace

bool CJpeg::ReadFrom(CFile& file, const char* name) {
    CString kept(name);
    uint8_t start[2] = {0, 0};
    int32_t at = file.Tell();
    if (file.Remaining() < 2 || !file.Read(start, 2) || start[0] != 0xFF || start[1] != 0xD8) {
        ReportErrorWithText("Bad file format: ", EscapePageText(kept.data));
        return false;
    }
    // Goes back to where the image began, which need not be the start of the file, because the
    // library must see the two marker bytes itself.
    file.SeekTo(at);
    FreshCanvas();
    // Zeroed memory lets the cleanup below run even if Decode fails early: destroying an object
    // that was never set up and freeing a null row both do nothing.
    auto* s = static_cast<ReadState*>(std::calloc(1, sizeof(ReadState)));
    if (s == nullptr)
        return false;
    s->info.err = &s->error.manager;
    SetErrorManager(s->error, jpeg_std_error);
    s->source.file = &file;
    s->source.manager.init_source = SourceInit;
    s->source.manager.fill_input_buffer = SourceFill;
    s->source.manager.skip_input_data = SourceSkip;
    s->source.manager.resync_to_restart = jpeg_resync_to_restart;
    s->source.manager.term_source = SourceTerm;
    s->element = this;
    s->name = kept.data;
    bool ok = Decode(s);
    jpeg_destroy_decompress(&s->info);
    bool tooLarge = s->tooLarge;
    std::free(s->convertRow);
    std::free(s);
    if (!ok) {
        if (!tooLarge)
            ReportErrorWithText("Bad file format: ", EscapePageText(kept.data));
        return false;
    }
    FinishRead(kept.data);
    return true;
}

bool CJpeg::WriteFile(const char* fileName, int32_t quality) {
    CBitmapData* data = GetBitmapData();
    // Checked before Create, so an unsuitable canvas leaves no file behind.
    if (data == nullptr || !data->HasPixels() || data->format != kPixelBgr)
        return false;
    CFile file;
    if (!file.Create(fileName))
        return false;
    bool ok = WriteTo(file, quality);
    if (!ok)
        ReportErrorWithText("Cannot write JPEG file: ", EscapePageText(fileName));
    // CloseWritten comes first in the condition so that the file is closed even when encoding
    // failed.
    return file.CloseWritten() && ok;
}

bool CJpeg::WriteTo(CFile& file, int32_t quality) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr || !data->HasPixels() || data->format != kPixelBgr)
        return false;
    auto* s = static_cast<WriteState*>(std::calloc(1, sizeof(WriteState)));
    if (s == nullptr)
        return false;
    s->info.err = &s->error.manager;
    SetErrorManager(s->error, jpeg_std_error);
    s->destination.file = &file;
    s->destination.manager.init_destination = DestinationInit;
    s->destination.manager.empty_output_buffer = DestinationEmpty;
    s->destination.manager.term_destination = DestinationTerm;
    s->data = data;
    s->quality = quality;
    bool ok = Encode(s);
    jpeg_destroy_compress(&s->info);
    std::free(s);
    return ok;
}
