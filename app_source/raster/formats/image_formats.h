// The image file classes: each derives from the Bitmap element, reads a file of its format into its
// own canvas (its load operation) and writes its canvas to a file. The Bitmap element reaches them
// through the class registered for a file's extension (image_files.cpp).
//
// Every reader also reads from an open file object, so memory files work: ReadFrom takes the open
// file and the name used in reports.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/image/bitmap.h"

class CFile;

constexpr int32_t kTypeBmp = 1000;
constexpr int32_t kTypeGif = 1001;
constexpr int32_t kTypeJpeg = 1002;
constexpr int32_t kTypePng = 1003;
constexpr int32_t kTypeTarga = 1004;
constexpr int32_t kTypePhotoshop = 1017;

// Registers the factories of the image file classes and installs the GIF document reader; start-up
// calls it before the table of classes is built.
void RegisterImageFileClasses();

// The common base of the file classes: the load operation reads the named file.
class CImageFile : public CBitmap {
public:
    explicit CImageFile(uint32_t flags) : CBitmap(flags) {}
    bool LoadFile(const char* fileName) override;
    // Reads the named file; false after a report.
    virtual bool ReadFile(const char* fileName);
    // Reads from an open file; name is used in reports and recorded as the load file name.
    virtual bool ReadFrom(CFile& file, const char* name) = 0;

    // A fresh empty canvas for the reader; the element's earlier canvas is left to whoever shares it.
    CBitmapData* FreshCanvas();
    // Whether a canvas of that size taken from a file header can be made (each side at least 1, a row
    // within the row limit, the whole within the memory cap). Reports naming the file otherwise, and
    // marks the load failed.
    bool CheckHeaderSize(const char* name, int64_t width, int64_t height, PixelFormat format);
    // The end of every successful read: "dialog_mode" declared as "child", the load file name
    // recorded, the settings applied, the matrix rebuilt and the modified mark cleared.
    void FinishRead(const char* name);

protected:
    template <class T>
    CUnit* CloneAs(uint32_t flags) {
        T* copy = new T(flags);
        CopyPropertiesTo(copy, flags);
        CloneTransparency(copy, flags);
        CopyItemsTo(copy, flags);
        CopyOnClone(copy, flags);
        return copy;
    }
};

class CBmp : public CImageFile {
public:
    explicit CBmp(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override { return CloneAs<CBmp>(flags); }
    bool ReadFrom(CFile& file, const char* name) override;
    PixelFormat SaveFormat(PixelFormat format) override;
    bool WriteFile(const char* fileName, int32_t quality) override;
};

class CTarga : public CImageFile {
public:
    explicit CTarga(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override { return CloneAs<CTarga>(flags); }
    bool ReadFrom(CFile& file, const char* name) override;
    PixelFormat SaveFormat(PixelFormat format) override;
    bool WriteFile(const char* fileName, int32_t quality) override;
    uint8_t header[18] = {};
};

class CJpeg : public CImageFile {
public:
    explicit CJpeg(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override { return CloneAs<CJpeg>(flags); }
    bool ReadFrom(CFile& file, const char* name) override;
    PixelFormat SaveFormat(PixelFormat) override { return kPixelBgr; }
    bool WriteFile(const char* fileName, int32_t quality) override;
    // Encodes the blue, green, red canvas into an open file (a memory file too); false on failure.
    bool WriteTo(CFile& file, int32_t quality);
};

class CPng : public CImageFile {
public:
    explicit CPng(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override { return CloneAs<CPng>(flags); }
    bool ReadFrom(CFile& file, const char* name) override;
    PixelFormat SaveFormat(PixelFormat format) override;
    bool WriteFile(const char* fileName, int32_t quality) override;
};

// Formats 5 and 6 are saved as blue, green, red and the 8-bit mask as a palette canvas with a grey
// palette, so that every file written is one that readers understand; 1 to 4 keep their bytes.
PixelFormat SavedAsCommonFormat(PixelFormat format);
// Makes a grey ramp palette on a palette canvas (entry i = i, i, i).
void FillGreyPalette(CBitmapData* data);

class CGif : public CImageFile {
public:
    explicit CGif(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override { return CloneAs<CGif>(flags); }
    bool ReadFrom(CFile& file, const char* name) override;
    PixelFormat SaveFormat(PixelFormat) override { return kPixelIndexed; }
    bool WriteFile(const char* fileName, int32_t quality) override;
    // Writes the frames (Bitmaps with a number property "delay" in seconds) as a looping animation
    // from this Gif's palette canvas; colours is the wanted palette size.
    bool WriteAnimation(const char* fileName, CArray* frames, int32_t colours, bool perFramePalettes);
    // Number of bits index n - 1 needs, at least 1; 0 for n = 0.
    static int32_t BitsNeeded(int32_t n);
    // The largest index used, rounded up to a power of two (2 to 256).
    int32_t UsedPaletteSize();

    double frameDelay = 0;     // seconds, of the image being read
    int32_t disposal = 0;      // disposal method of the image being read
    uint8_t screen[13] = {};
    uint8_t descriptor[9] = {};
    uint8_t control[6] = {};
    bool framesMade = false;
    int64_t framesBytes = 0;  // memory of the frames made so far

    // One image descriptor with its table and data, drawn over the canvas; false on a read failure.
    bool ReadImage(CFile& file);
    // One extension after its introducer: the graphic control block is kept, others are skipped.
    void ReadExtension(CFile& file);

private:
    void DecodeImage(CFile& file, int32_t left, int32_t top, int32_t width, int32_t height, bool interlaced);
    void RestoreBackground();
    // Frame n from the canvas; false after a report when the frames would outgrow their memory.
    bool MakeFrame(int32_t n, const char* name);
};

// The animation the GIF export writes: the colours of every frame are counted into one histogram, one
// palette of at most paletteSize colours (2 to 256) is built from it, and the frames are written with
// that palette as a looping width x height animation (changed regions after the first frame).
bool WriteOnePaletteAnimation(const char* fileName, CArray* frames, int32_t width, int32_t height,
                              int32_t paletteSize);

// A Gif read from the program's built-in picture with that id, every image drawn into one canvas;
// reports "Cannot find resource '%d'" and gives null when there is none.
CGif* LoadGifResource(int32_t id);

class CPhotoshop : public CImageFile {
public:
    explicit CPhotoshop(uint32_t flags);
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override { return CloneAs<CPhotoshop>(flags); }
    bool ReadFrom(CFile& file, const char* name) override;
    bool WriteFile(const char*, int32_t) override { return false; }
};

// PackBits: walks length source bytes, writing at most width bytes; returns the bytes written.
int32_t UnpackBits(uint8_t* destination, const uint8_t* source, int32_t length, int32_t width);
