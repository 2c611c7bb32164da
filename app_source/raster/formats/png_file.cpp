// PNG files through libpng, read and written through the program's file object.
//
// libpng reports fatal errors by a long jump back to the setjmp of the operation, so the functions
// holding a setjmp keep no C++ object with a destructor alive across it: their state lives in a plain
// structure that the caller owns and frees.

#include <png.h>

#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "object/object_paths.h"
#include "orvo_core_error/orvo_core_error.h"
#include "raster/formats/image_formats.h"
#include "raster/pixel_math.h"

namespace {

// The compressed bytes a stream may still hold once the last row is out: the end of its last block
// and its checksum. More than this after a complete image is data the image does not use.
constexpr int64_t kStreamTail = 64;
// The most a compressed side chunk (text, colour profile) may inflate to.
constexpr png_alloc_size_t kLargestSideChunk = 8 << 20;

// The longjmp value that ends a read whose image is complete (0 and 1 are libpng's own).
constexpr int kImageComplete = 2;

// The file as libpng reads it. Reads are sequential, so the chunk being read is followed from the
// headers going by; once every row is out, a read that wants more compressed data than a stream's
// tail ends the read instead, so the time spent follows the image and not what the stream inflates to.
struct PngSource {
    CFile* file = nullptr;
    int64_t nextChunk = 8;    // where the next chunk's header starts (after the signature)
    int64_t dataEnd = 0;      // where the current chunk's data ends (its check value follows)
    bool inImageData = false;  // the current chunk is an IDAT
    png_uint_32 height = 0;   // set once the header is read
    bool tailChecked = false;
    bool extraData = false;   // compressed data past the image was found and left unread
};

struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytepp rows = nullptr;
    int32_t rowCount = 0;
    PngSource source;
};

uint32_t BigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool IsImageData(const uint8_t* type) { return std::memcmp(type, "IDAT", 4) == 0; }

// The rows are all out: past the last row of a plain image, or past the seventh pass of an
// interlaced one (whose row number starts again at 0).
bool ImageComplete(png_structp png, png_uint_32 height) {
    return png_get_current_pass_number(png) >= 7 || png_get_current_row_number(png) >= height;
}

// The compressed bytes in the file from the position on: the rest of the current IDAT and the IDATs
// that follow it, counted until the count passes the tail.
int64_t CompressedDataFrom(PngSource& source, int64_t at) {
    CFile* file = source.file;
    int64_t total = 0;
    int64_t chunk = source.nextChunk;
    if (at < source.dataEnd && source.inImageData)
        total = source.dataEnd - at;
    else if (at != source.nextChunk)
        return 0;
    int32_t kept = file->Tell();
    uint8_t header[8];
    while (total <= kStreamTail && chunk + 8 <= kept + file->Remaining() && file->SeekTo(static_cast<int32_t>(chunk)) >= 0 &&
           file->Read(header, 8) && IsImageData(header + 4)) {
        total += BigEndian32(header);
        chunk += 12 + static_cast<int64_t>(BigEndian32(header));
    }
    file->SeekTo(kept);
    return total;
}

void PngError(png_structp png, png_const_charp message) {
    ReportErrorWithText("PNG error: ", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

// Warnings are not shown, but those that say the stream goes on past the image are noted for the
// reader's own warning.
void PngReadWarning(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngRead*>(png_get_error_ptr(png));
    if (state == nullptr || message == nullptr)
        return;
    for (const char* extra : {"Extra compress", "Too much image data", "Too many IDATs"})
        if (std::strstr(message, extra) != nullptr)
            state->source.extraData = true;
}

void PngWarning(png_structp, png_const_charp) {}

void PngFileRead(png_structp png, png_bytep data, size_t n) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    CFile* file = source->file;
    int64_t at = file->Tell();
    // Past a complete image only a chunk's check value is read freely (libpng ends each IDAT with it).
    if (source->height != 0 && !source->tailChecked && at != source->dataEnd && ImageComplete(png, source->height)) {
        source->tailChecked = true;
        if (CompressedDataFrom(*source, at) > kStreamTail) {
            source->extraData = true;
            png_longjmp(png, kImageComplete);
        }
    }
    if (n > static_cast<size_t>(file->Remaining())) {
        // Reads never leave the file: a short file is a damaged one.
        png_error(png, "file truncated");
    }
    file->Read(data, static_cast<int32_t>(n));
    if (at == source->nextChunk && n >= 8) {
        int64_t length = BigEndian32(data);
        source->inImageData = IsImageData(data + 4);
        source->dataEnd = at + 8 + length;
        source->nextChunk = source->dataEnd + 4;
        // libpng takes memory for a side chunk's whole announced length before reading it: one the
        // file cannot hold is refused here, before that.
        if (!source->inImageData && length + 4 > file->Remaining())
            png_error(png, "file truncated");
    }
}

void PngFileWrite(png_structp png, png_bytep data, size_t n) {
    auto* file = static_cast<CFile*>(png_get_io_ptr(png));
    if (!file->Write(data, static_cast<int32_t>(n)))
        png_error(png, "write failed");
}

void PngFlush(png_structp) {}

enum class ReadOutcome { kOk, kFailed, kUnsupported, kTooLarge };

struct Header {
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    int transparencyMode = 0;  // 0 none, 1 index, 2 colour
    int index = 0;
    uint8_t key[3] = {};
};

// Everything between the setjmp and the pixels; the canvas is sized by the caller in between
// through the callback, so no C++ state crosses the jump.
struct ReadJob {
    PngRead* state;
    CFile* file;
    Header header;
    CImageFile* element;
    const char* name;
    bool (*prepare)(ReadJob& job, PixelFormat format);
};

// The transparency chunk by PNG's rule. A palette file's chunk holds an alpha per entry: one fully
// transparent entry among opaque ones is kept as the transparent index of a palette canvas. Other
// files' chunk holds one colour whose samples are at the file's depth: at 8 bits or fewer it is kept
// as the transparent colour; a sample above the depth's range is the form earlier versions of this
// program wrote (each component in the high byte), read as such. Everything else (partial alphas,
// several transparent entries, 16-bit colours, which the canvas's 8-bit samples cannot tell apart)
// becomes an alpha channel.
void ReadTransparency(png_structp png, png_infop info, Header& h, PixelFormat& format) {
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p color = nullptr;
    png_get_tRNS(png, info, &alphas, &count, &color);
    if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
        int transparent = -1;
        bool oneIndex = true;
        for (int i = 0; i < count && alphas != nullptr && oneIndex; ++i) {
            if (alphas[i] == 255)
                continue;
            oneIndex = alphas[i] == 0 && transparent < 0;
            transparent = i;
        }
        if (oneIndex) {
            if (transparent >= 0) {
                h.transparencyMode = 1;
                h.index = transparent;
            }
            return;
        }
    } else if (color != nullptr) {
        bool grey = h.colorType == PNG_COLOR_TYPE_GRAY;
        uint32_t samples[3] = {grey ? color->gray : color->red, grey ? color->gray : color->green,
                               grey ? color->gray : color->blue};
        uint32_t top = (1u << h.depth) - 1;
        bool highBytes = samples[0] > top || samples[1] > top || samples[2] > top;
        if (highBytes || h.depth <= 8) {
            h.transparencyMode = 2;
            for (int i = 0; i < 3; ++i)
                h.key[i] = static_cast<uint8_t>(highBytes ? samples[i] >> 8 : samples[i] * (255 / top));
            return;
        }
    }
    png_set_tRNS_to_alpha(png);
    format = kPixelBgra;
}

ReadOutcome ReadPng(ReadJob& job) {
    PngRead* s = job.state;
    switch (setjmp(png_jmpbuf(s->png))) {
        case 0: break;
        case kImageComplete: return ReadOutcome::kOk;
        default: return ReadOutcome::kFailed;
    }
    s->source.file = job.file;
    png_set_read_fn(s->png, &s->source, PngFileRead);
    png_read_info(s->png, s->info);
    Header& h = job.header;
    png_get_IHDR(s->png, s->info, &h.width, &h.height, &h.depth, &h.colorType, nullptr, nullptr, nullptr);
    s->source.height = h.height;
    PixelFormat format;
    switch (h.colorType) {
        case PNG_COLOR_TYPE_PALETTE: format = kPixelIndexed; break;
        case PNG_COLOR_TYPE_RGB: format = kPixelBgr; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: format = kPixelBgra; break;
        case PNG_COLOR_TYPE_GRAY: format = kPixelBgr; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: format = kPixelBgra; break;
        default: return ReadOutcome::kUnsupported;
    }
    if (h.depth < 8) {
        if (h.colorType == PNG_COLOR_TYPE_GRAY)
            png_set_expand_gray_1_2_4_to_8(s->png);
        else
            png_set_packing(s->png);
    }
    if (h.depth == 16)
        png_set_strip_16(s->png);
    if (h.colorType == PNG_COLOR_TYPE_GRAY || h.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(s->png);
    png_set_bgr(s->png);
    if (png_get_valid(s->png, s->info, PNG_INFO_tRNS))
        ReadTransparency(s->png, s->info, h, format);
    png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    if (!job.prepare(job, format))
        return ReadOutcome::kTooLarge;
    png_read_image(s->png, s->rows);
    png_read_end(s->png, nullptr);
    return ReadOutcome::kOk;
}

// Sizes the canvas, copies the palette and points the rows at it.
bool PrepareCanvas(ReadJob& job, PixelFormat format) {
    CImageFile* element = job.element;
    PngRead* s = job.state;
    int64_t w = job.header.width, h = job.header.height;
    if (!element->CheckHeaderSize(job.name, w, h, format))
        return false;
    CBitmapData* data = element->GetBitmapData();
    if (!element->SetBitmapSize(static_cast<int32_t>(w), static_cast<int32_t>(h), format))
        return false;
    if (format == kPixelIndexed) {
        if (!element->AllocatePalette())
            return false;
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(s->png, s->info, &entries, &count);
        for (int i = 0; i < count && i < 256; ++i) {
            data->palette[i * 3] = entries[i].red;
            data->palette[i * 3 + 1] = entries[i].green;
            data->palette[i * 3 + 2] = entries[i].blue;
        }
    }
    if (png_get_rowbytes(s->png, s->info) > static_cast<size_t>(data->stride) || !element->AllocateBitmap())
        return false;
    s->rows = static_cast<png_bytepp>(std::calloc(static_cast<size_t>(h), sizeof(png_bytep)));
    if (s->rows == nullptr)
        return false;
    s->rowCount = static_cast<int32_t>(h);
    for (int32_t y = 0; y < s->rowCount; ++y)
        s->rows[y] = data->PixelAddress(0, y);
    return true;
}

struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t* row = nullptr;  // a 5:5:5 row converted to blue, green, red
};

struct WriteJob {
    PngWrite* state;
    CFile* file;
    CBitmapData* data;
    int colorType;
    int transparencyMode;  // 0 none, 1 index, 2 colour
    uint8_t index;
    uint8_t key[3];
};

bool WritePng(WriteJob& job) {
    PngWrite* s = job.state;
    CBitmapData* d = job.data;
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_set_write_fn(s->png, job.file, PngFileWrite, PngFlush);
    png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(d->width), static_cast<png_uint_32>(d->height), 8,
                 job.colorType, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color entries[256];
        for (int i = 0; i < 256; ++i) {
            entries[i].red = d->palette[i * 3];
            entries[i].green = d->palette[i * 3 + 1];
            entries[i].blue = d->palette[i * 3 + 2];
        }
        png_set_PLTE(s->png, s->info, entries, 256);
        if (job.transparencyMode != 0) {
            // An alpha per entry up to the transparent one, which alone is 0.
            png_byte alphas[256];
            std::memset(alphas, 255, sizeof alphas);
            alphas[job.index] = 0;
            png_set_tRNS(s->png, s->info, alphas, job.index + 1, nullptr);
        }
    } else if (job.transparencyMode != 0) {
        png_color_16 key = {};
        key.red = job.key[0];
        key.green = job.key[1];
        key.blue = job.key[2];
        png_set_tRNS(s->png, s->info, nullptr, 0, &key);
    }
    png_set_compression_level(s->png, 9);
    png_set_bgr(s->png);
    png_set_packing(s->png);
    png_write_info(s->png, s->info);
    int passes = png_set_interlace_handling(s->png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t y = 0; y < d->height; ++y) {
            uint8_t* row = d->PixelAddress(0, y);
            if (d->format == kPixel555) {
                for (int32_t x = 0; x < d->width; ++x) {
                    uint16_t w = static_cast<uint16_t>(row[x * 2] | row[x * 2 + 1] << 8);
                    uint8_t r, g, b;
                    Unpack555(w, r, g, b);
                    s->row[x * 3] = b;
                    s->row[x * 3 + 1] = g;
                    s->row[x * 3 + 2] = r;
                }
                row = s->row;
            }
            png_write_row(s->png, row);
        }
    }
    png_write_end(s->png, s->info);
    return true;
}

}  // namespace

PixelFormat CPng::SaveFormat(PixelFormat format) { return SavedAsCommonFormat(format); }

bool CPng::ReadFrom(CFile& file, const char* name) {
    CString kept(name);
    FreshCanvas();
    PngRead state;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngReadWarning);
    if (state.png != nullptr)
        state.info = png_create_info_struct(state.png);
    if (state.png == nullptr || state.info == nullptr) {
        png_destroy_read_struct(state.png != nullptr ? &state.png : nullptr, nullptr, nullptr);
        return false;
    }
    // What libpng inflates a compressed text or colour profile to is bounded (a larger one is skipped),
    // so that a few kilobytes of file cannot make it take gigabytes.
    png_set_chunk_malloc_max(state.png, kLargestSideChunk);
    ReadJob job{&state, &file, Header{}, this, kept.data, PrepareCanvas};
    ReadOutcome outcome = ReadPng(job);
    png_destroy_read_struct(&state.png, &state.info, nullptr);
    std::free(state.rows);
    if (outcome == ReadOutcome::kUnsupported)
        ReportError("PNG color mode not supported");
    if (outcome != ReadOutcome::kOk)
        return false;
    if (state.source.extraData && ErrorsEnabled()) {
        // The image is whole: the data past it is noted, not an error.
        CString message("PNG warning: extra data after the image ignored: ");
        message.Append(EscapePageText(kept.data));
        OutputMessage(message.data);
    }
    if (job.header.transparencyMode == 1) {
        SetTransparencyMode("index");
        SetTransparencyIndex(job.header.index);
        CBitmapData* data = GetBitmapData();
        const uint8_t* entry = data->palette + job.header.index * 3;
        SetTransparencyColor(entry[0], entry[1], entry[2]);
    } else if (job.header.transparencyMode == 2) {
        SetTransparencyMode("color");
        SetTransparencyColor(job.header.key[0], job.header.key[1], job.header.key[2]);
    }
    FinishRead(kept.data);
    return true;
}

bool CPng::WriteFile(const char* fileName, int32_t) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr || !data->HasPixels())
        return false;
    int colorType;
    switch (data->format) {
        case kPixelIndexed: colorType = PNG_COLOR_TYPE_PALETTE; break;
        case kPixel555:
        case kPixelBgr: colorType = PNG_COLOR_TYPE_RGB; break;
        case kPixelBgra: colorType = PNG_COLOR_TYPE_RGB_ALPHA; break;
        default:
            ReportError("PNG color mode not supported");
            return false;
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE && data->palette == nullptr)
        return false;
    CFile file;
    if (!file.Create(fileName))
        return false;
    PngWrite state;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (state.png != nullptr)
        state.info = png_create_info_struct(state.png);
    if (data->format == kPixel555)
        state.row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(data->width) * 3));
    bool ok = false;
    if (state.png != nullptr && state.info != nullptr && (data->format != kPixel555 || state.row != nullptr)) {
        WriteJob job{&state, &file, data, colorType, 0, 0, {0, 0, 0}};
        if (colorType != PNG_COLOR_TYPE_RGB_ALPHA && PrepareTransparency()) {
            job.transparencyMode = 1;
            job.index = keyIndex;
            job.key[0] = keyRed;
            job.key[1] = keyGreen;
            job.key[2] = keyBlue;
        }
        ok = WritePng(job);
    }
    png_destroy_write_struct(state.png != nullptr ? &state.png : nullptr, state.info != nullptr ? &state.info : nullptr);
    std::free(state.row);
    return file.CloseWritten() && ok;
}
