/*
 * Loads the SDL library at run time and hands out a table of its functions. Sdl() takes the
 * published pointer when there is one and otherwise goes through Load(), which does the work once
 * and remembers success and failure alike. SdlIfLoaded() and SdlVideoRunning() look at the
 * published pointer alone, so they never cause a load.
 */
#include "platform/sdl_library.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

namespace {

constexpr const char kSdlLibrary[] = "libSDL2-2.0.so.0";

struct LoadedSdl {
    SdlLibrary entries;
    bool usable = false;
    std::string failure;
};

std::atomic<const SdlLibrary*> g_loaded{nullptr};

template <class F>
bool Bind(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

const LoadedSdl& Load() {
    // The initialiser of a function's static runs once even when several threads arrive together;
    // the others wait for it.
    static const LoadedSdl loaded = [] {
        LoadedSdl l;
        void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            l.failure = std::string("the window system library ") + kSdlLibrary +
                        " cannot be loaded: " + (why != nullptr ? why : "unknown error");
            return l;
        }
        bool bound = true;
#define VORP_SDL_BIND(name) bound = Bind(library, "SDL_" #name, l.entries.name) && bound;
        VORP_SDL_ENTRIES(VORP_SDL_BIND)
#undef VORP_SDL_BIND
        if (!bound) {
            l.failure = std::string("the window system library ") + kSdlLibrary + " lacks a function this program uses";
            return l;
        }
        l.usable = true;
        return l;
    }();
    // Published only when complete. The release store pairs with the acquire loads, so a thread
    // that sees the pointer also sees the filled table.
    if (loaded.usable) g_loaded.store(&loaded.entries, std::memory_order_release);
    return loaded;
}

}  // namespace

const SdlLibrary* Sdl() {
    if (const SdlLibrary* sdl = g_loaded.load(std::memory_order_acquire)) return sdl;
    const LoadedSdl& loaded = Load();
    return loaded.usable ? &loaded.entries : nullptr;
}

const char* SdlLoadFailure() { return Load().failure.c_str(); }

const SdlLibrary* SdlIfLoaded() { return g_loaded.load(std::memory_order_acquire); }

bool SdlVideoRunning() {
    const SdlLibrary* sdl = SdlIfLoaded();
    return sdl != nullptr && sdl->WasInit(SDL_INIT_VIDEO) != 0;
}
