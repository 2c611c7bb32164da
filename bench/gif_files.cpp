// GIF animations: exporting 100 frames of 640 x 480 (one palette for all frames, LZW, changed regions
// after the first frame) against gifsicle ("-O1 --colors 256") and ImageMagick ("+dither +remap") on
// the same frames, and decoding that animation and a 1920 x 1080 picture against giflib's DGifSlurp.
//
// Our export starts from the frames in memory, as the exporter has them after rendering; gifsicle
// reads the frames as one GIF each (the only input it takes, written once before timing) and
// ImageMagick as binary PPM files. Both outside programs are started by the benchmark, so their
// start-up is timed with them. The file sizes are reported as counters ("bytes").
#include <benchmark/benchmark.h>

#include <gif_lib.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_process.h"
#include "core/file.h"
#include "core/pool_alloc.h"
#include "object/array.h"
#include "object/type_registry.h"
#include "raster/formats/image_formats.h"
#include "raster/image/bitmap.h"
#include "shell/startup.h"
#include "values/value_units.h"

namespace {

// WriteFrameGif and both calls of WriteOnePaletteAnimation take the size from these constants, not
// from the frames, so every frame has to be created with exactly this size.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
// PaintFrame's motion is laid out for this count: in frame 99 the first disc is centred at x = 40
// + 99 * 5 = 535 and the second at y = 60 + 99 * 3 = 357, so both are still whole inside 640 x 480
// and the second ends above the band at y = 400.
constexpr int32_t kFrames = 100;

void Start() {
    // The local static makes the set-up run once, whoever calls first: the benchmark on the large
    // picture can run without the frames ever being built, so Frames and LargePicture both call
    // Start.
    static bool started = [] {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        return true;
    }();
    (void)started;
}

// The bitmap comes back with one reference that belongs to the caller, who must release it. The
// size and depth properties are set before EnsureLoaded, and callers use GetBitmapData directly
// afterwards.
CBitmap* NewCanvas(int32_t w, int32_t h, PixelFormat format) {
    auto* b = new CBitmap(1);
    AddReference(b);
    for (auto [name, value] : {std::pair{"bitmap_width", w}, {"bitmap_height", h}, {"color_depth", format}}) {
        CUnit* unit = NewNumberUnit(value);
        // Holding a reference across SetProperty keeps the unit valid for the whole call; the
        // release below gives up only this one.
        AddReference(unit);
        b->SetProperty(name, unit, 0, nullptr);
        ReleaseReference(unit);
    }
    b->EnsureLoaded(false);
    return b;
}

// Frame i of the animation: a still gradient background with two discs moving over it and a band
// whose colours cycle, as a rendered movie frame has.
void PaintFrame(CBitmapData* d, int32_t i) {
    // Later shapes paint over earlier ones: gradient, first disc, second disc, band. Pixels are
    // three bytes, and the width and height must be above 1 because the gradient divides by one
    // less than each.
    for (int32_t y = 0; y < d->height; ++y) {
        uint8_t* p = d->PixelAddress(0, y);
        for (int32_t x = 0; x < d->width; ++x, p += 3) {
            int32_t r = x * 255 / (d->width - 1), g = y * 255 / (d->height - 1), b = ((x + y) / 5) & 255;
            int32_t dx = x - (40 + i * 5), dy = y - 150;
            if (dx * dx + dy * dy < 45 * 45)
                r = 250, g = 40 + i, b = 40;
            int32_t ex = x - 320, ey = y - (60 + i * 3);
            if (ex * ex + ey * ey < 30 * 30)
                r = 20, g = 20 + (ex + 30) * 4, b = 200;
            // The colours move 8 steps a frame and wrap at 256, so they repeat after 32 frames. At
            // x = 100 in frame 20, red is (100 + 160) & 255 = 4 and blue is 255 - 4 = 251.
            if (y >= 400 && y < 430 && x >= 100 && x < 300)
                r = (x + i * 8) & 255, g = 128, b = 255 - ((x + i * 8) & 255);
            // The bytes lie in the order blue, green, red; WritePpm relies on the same order when
            // it swaps them.
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(r);
        }
    }
}

// The run's own folder under the temporary directory, removed with everything in it when the
// program ends.
struct OwnFolder {
    std::string path;
    bool made = false;
    OwnFolder() {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        std::string pattern = (error ? std::string("/tmp") : base.string()) + "/vorp_gif_bench_XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer with a closing zero
        // byte, not the string's constant text.
        std::vector<char> text(pattern.begin(), pattern.end());
        text.push_back('\0');
        made = mkdtemp(text.data()) != nullptr;
        path = made ? text.data() : "/tmp";
    }
    ~OwnFolder() {
        std::error_code error;
        // When mkdtemp failed, path is the shared /tmp itself, which must not be deleted; only a
        // folder made here is removed.
        if (made)
            std::filesystem::remove_all(path, error);
    }
};

std::string Folder() {
    // Created on the first call and kept until the program exits, so all benchmarks exchange their
    // files through the same folder.
    static OwnFolder folder;
    return folder.path;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Gives -1 when the file can't be examined, so a "bytes" counter of -1 means that no output was
// found.
int64_t SizeOf(const std::string& path) {
    std::error_code error;
    auto n = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(n);
}

bool Run(std::vector<std::string> arguments) {
    pid_t pid = SpawnQuiet(arguments, -1, -1);
    if (pid < 0)
        return false;
    int status = 0;
    // True only for a normal exit with status 0; a program ended by a signal counts as failed too.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes one frame as a single-image GIF with a palette of its own colours (gifsicle's input).
bool WriteFrameGif(CBitmap* frame, const std::string& path) {
    auto* gif = new CGif(1);
    AddReference(gif);
    gif->FreshCanvas();
    // The chain stops at the first step that fails; the frame is then not written, but gif is
    // still released below.
    bool ok = gif->SetBitmapSize(kWidth, kHeight, kPixelIndexed) && gif->AllocatePalette() && gif->AllocateBitmap();
    if (ok) {
        // The histogram call adds to the counts, so they must start at zero. The order that
        // follows matters: the palette of at most 256 colours is built from the counts first, then
        // the frame is mapped to that palette, and only then are the pixels copied as indices.
        std::vector<int32_t> counts(kHistogramBins, 0);
        frame->AddToHistogram(counts.data());
        gif->BuildPalette(counts.data(), 256);
        gif->GetBitmapData()->InvalidatePaletteCache();
        frame->BuildPaletteMap(gif);
        frame->CopyPixelsTo(gif);
        ok = gif->WriteFile(path.c_str(), 0);
    }
    ReleaseReference(gif);
    return ok;
}

void WritePpm(CBitmapData* d, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", d->width, d->height);
    std::vector<uint8_t> row(static_cast<size_t>(d->width) * 3);
    for (int32_t y = 0; y < d->height; ++y) {
        const uint8_t* p = d->PixelAddress(0, y);
        for (int32_t x = 0; x < d->width; ++x) {
            // PPM wants red, green, blue: the bytes 200, 100, 20 in memory become 20, 100, 200 in
            // the file. Going row by row through PixelAddress keeps any padding between rows out
            // of it.
            row[x * 3] = p[x * 3 + 2];
            row[x * 3 + 1] = p[x * 3 + 1];
            row[x * 3 + 2] = p[x * 3];
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
}

// The frames in memory (24-bit Bitmaps with a "delay" of 0.04 s) and on disk for the outside programs.
struct Frames {
    CArray* list = nullptr;
    std::vector<std::string> gifs, ppms;
    Frames() {
        // Must come before CreateObjectByName, which needs the registered types.
        Start();
        list = dynamic_cast<CArray*>(CreateObjectByName("Array", nullptr));
        AddReference(list);
        for (int32_t i = 0; i < kFrames; ++i) {
            CBitmap* frame = NewCanvas(kWidth, kHeight, kPixelBgr);
            PaintFrame(frame->GetBitmapData(), i);
            // 0.04 s matches the "4" given to gifsicle and ImageMagick, which count delays in
            // hundredths of a second.
            frame->SetPropertyUnit("delay", NewNumberUnit(0.04), 0, nullptr);
            list->AddUnit(frame, -1, 0);
            // Drops only the reference from NewCanvas. The list has to keep the frame alive, since
            // the two writes below still use it.
            ReleaseReference(frame);
            char name[32];
            std::snprintf(name, sizeof name, "/frame%03d", i);
            gifs.push_back(Folder() + name + ".gif");
            ppms.push_back(Folder() + name + ".ppm");
            WriteFrameGif(frame, gifs.back());
            WritePpm(frame->GetBitmapData(), ppms.back());
        }
    }
};

Frames& TheFrames() {
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count; the static keeps the frames from being painted and written again. The
    // benchmarks call this before their timed loops.
    static Frames frames;
    return frames;
}

std::string OurAnimation() { return Folder() + "/ours.gif"; }

void BM_ExportOurs(benchmark::State& state) {
    Frames& frames = TheFrames();
    std::string path = OurAnimation();
    for (auto _ : state) {
        if (!WriteOnePaletteAnimation(path.c_str(), frames.list, kWidth, kHeight, 256)) {
            state.SkipWithError("the export failed");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(SizeOf(path));
}

void BM_ExportGifsicle(benchmark::State& state) {
    Frames& frames = TheFrames();
    std::string path = Folder() + "/gifsicle.gif";
    std::vector<std::string> arguments = {"gifsicle", "-O1", "--colors", "256", "--delay", "4", "--loopcount=forever"};
    arguments.insert(arguments.end(), frames.gifs.begin(), frames.gifs.end());
    arguments.insert(arguments.end(), {"-o", path});
    for (auto _ : state) {
        if (!Run(arguments)) {
            state.SkipWithError("gifsicle failed or is missing");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(SizeOf(path));
}

void BM_ExportImageMagick(benchmark::State& state) {
    Frames& frames = TheFrames();
    std::string path = Folder() + "/magick.gif";
    // The program itself, not a wrapper on the PATH that may stand in front of it.
    std::vector<std::string> arguments = {"/usr/bin/convert", "-delay", "4", "-loop", "0"};
    arguments.insert(arguments.end(), frames.ppms.begin(), frames.ppms.end());
    // These stand after the inputs because +remap works on the images already read, giving the
    // whole sequence one common colour table; +dither turns dithering off.
    arguments.insert(arguments.end(), {"+dither", "+remap", path});
    for (auto _ : state) {
        if (!Run(arguments)) {
            state.SkipWithError("ImageMagick failed or is missing");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(SizeOf(path));
}

// A 1920 x 1080 picture written as one GIF image with a palette of its colours.
std::string LargePicture() {
    static std::string path = [] {
        Start();
        std::string p = Folder() + "/large.gif";
        CBitmap* picture = NewCanvas(1920, 1080, kPixelBgr);
        CBitmapData* d = picture->GetBitmapData();
        for (int32_t y = 0; y < d->height; ++y) {
            uint8_t* row = d->PixelAddress(0, y);
            for (int32_t x = 0; x < d->width; ++x) {
                // The terms wrap at 256 to vary the colours. At x = 100, y = 50: blue is 10000 /
                // 64 + 50 = 206, green 50 * 255 / 1079 = 11 and red (100 ^ 50) >> 2 = 21.
                row[x * 3] = static_cast<uint8_t>((x * x / 64 + y) & 255);
                row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / 1079);
                row[x * 3 + 2] = static_cast<uint8_t>(((x ^ y) >> 2) & 255);
            }
        }
        auto* gif = new CGif(1);
        AddReference(gif);
        gif->FreshCanvas();
        gif->SetBitmapSize(1920, 1080, kPixelIndexed);
        gif->AllocatePalette();
        gif->AllocateBitmap();
        std::vector<int32_t> counts(kHistogramBins, 0);
        picture->AddToHistogram(counts.data());
        gif->BuildPalette(counts.data(), 256);
        gif->GetBitmapData()->InvalidatePaletteCache();
        picture->BuildPaletteMap(gif);
        picture->CopyPixelsTo(gif);
        gif->WriteFile(p.c_str(), 0);
        ReleaseReference(gif);
        ReleaseReference(picture);
        return p;
    }();
    return path;
}

std::string FileOf(int64_t which) {
    if (which == 0) {
        // The animation is written here as well, once per program, so that decoding works when the
        // export benchmark was filtered out. Both decoders read the file this returns.
        static bool written = [] {
            WriteOnePaletteAnimation(OurAnimation().c_str(), TheFrames().list, kWidth, kHeight, 256);
            return true;
        }();
        (void)written;
        return OurAnimation();
    }
    return LargePicture();
}

void BM_DecodeOurs(benchmark::State& state) {
    // Read before the loop, so disk access isn't timed. The buffer must outlive every CFile
    // attached to it.
    std::vector<uint8_t> bytes = ReadAll(FileOf(state.range(0)));
    for (auto _ : state) {
        auto* gif = new CGif(1);
        AddReference(gif);
        CFile file;
        file.AttachMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
        if (!gif->ReadFrom(file, "bench.gif"))
            state.SkipWithError("our reader failed");
        benchmark::DoNotOptimize(gif->GetBitmapData());
        ReleaseReference(gif);
    }
    // Counts the compressed bytes of the file, not the decoded pixels; the giflib benchmark does
    // the same, so the two rates compare.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// The input only points to the bytes and doesn't own them; `at` is the offset of the next unread
// byte and never passes the size.
struct MemoryInput {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int n) {
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    size_t left = input->bytes->size() - input->at;
    // Capped at what is left, so the copy stays inside the buffer: with 10 bytes left and 256
    // asked for, 10 are copied and returned, and the next call returns 0.
    size_t take = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
    std::memcpy(out, input->bytes->data() + input->at, take);
    input->at += take;
    return static_cast<int>(take);
}

void BM_DecodeGiflib(benchmark::State& state) {
    std::vector<uint8_t> bytes = ReadAll(FileOf(state.range(0)));
    for (auto _ : state) {
        // A fresh input for each iteration starts reading at byte 0 again.
        MemoryInput input{&bytes, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&input, ReadMemory, &error);
        // DGifSlurp decodes all images of the file into memory; it isn't reached when opening gave
        // null, and the close below is skipped then as well.
        if (gif == nullptr || DGifSlurp(gif) != GIF_OK)
            state.SkipWithError("giflib failed");
        benchmark::DoNotOptimize(gif);
        if (gif != nullptr)
            DGifCloseFile(gif, &error);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

}  // namespace

// Real time is needed for the exports because gifsicle and ImageMagick work in child processes,
// whose processor time wouldn't show in this one's.
BENCHMARK(BM_ExportOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportGifsicle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();
// 0: the exported animation; 1: the 1920 x 1080 picture.
BENCHMARK(BM_DecodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeGiflib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
