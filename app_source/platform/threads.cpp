#include "platform/threads.h"

#include <thread>

namespace {

const std::thread::id& MainThreadId() {
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}

// Taken while the program initialises its statics, which happens on the main thread.
[[maybe_unused]] const bool g_taken = (MainThreadId(), true);

}  // namespace

bool OnMainThread() { return std::this_thread::get_id() == MainThreadId(); }
