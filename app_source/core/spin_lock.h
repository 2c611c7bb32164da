// A lock for data held only for a push, a pop or a few stores: it spins (yielding while another thread
// holds it) instead of entering the system's mutex, which costs more than such a short hold.
#pragma once

#include <atomic>
#include <thread>

class CSpinLock {
public:
    void lock() {
        while (held_.test_and_set(std::memory_order_acquire)) {
            while (held_.test(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    void unlock() { held_.clear(std::memory_order_release); }

private:
    std::atomic_flag held_;  // clear from the start: no constructor needs to have run
};
