#include "object/cycle_collector.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "object/object.h"
#include "object/unit.h"

namespace {

// Only units whose kind is an object are ever traced: each is a CObject. A candidate is kept with
// the object's serial, never reused; an object that leaves memory while listed only has its serial
// noted as gone, so neither leaving nor sorting the list out ever reads a unit no longer there.
struct Candidate {
    CObject* object;
    uint64_t serial;
};
struct CandidateList {
    std::vector<Candidate> items;
    std::vector<uint64_t> gone;  // serials of listed objects that left memory or their pool
    size_t bound = kCycleCandidateBound;
};
CandidateList g_candidates;
bool g_collecting = false;
// Collections that took the candidates off the list, so far (read by holds on any thread).
std::atomic<uint64_t> g_collections{0};

// Units made and released by worker threads (document loading, runs on threads of their own) are
// never candidates: the list belongs to the main thread, the one that collects. An object listed
// there that leaves memory on another thread has its serial passed on under a lock.
const std::thread::id g_mainThread = std::this_thread::get_id();
bool OnMainThread() { return std::this_thread::get_id() == g_mainThread; }
std::mutex g_goneElsewhereLock;
std::vector<uint64_t> g_goneElsewhere;
std::chrono::steady_clock::time_point g_lastCollection;

CObject* AsTracedObject(CUnit* unit) { return static_cast<CObject*>(unit); }

// Takes the entries of the objects gone off the list.
void DropGoneCandidates() {
    CandidateList& list = g_candidates;
    {
        std::lock_guard<std::mutex> lock(g_goneElsewhereLock);
        list.gone.insert(list.gone.end(), g_goneElsewhere.begin(), g_goneElsewhere.end());
        g_goneElsewhere.clear();
    }
    if (list.gone.empty()) return;
    std::sort(list.gone.begin(), list.gone.end());
    std::erase_if(list.items, [&](const Candidate& candidate) {
        return std::binary_search(list.gone.begin(), list.gone.end(), candidate.serial);
    });
    list.gone.clear();
}

// What trial deletion knows of one unit: its count less the references held by the other units
// found, and whether a unit with references from outside reaches it.
struct TrialNode {
    int32_t count;
    bool live;
};

// A unit the collector may follow and free: counted, holding units it can list.
bool IsTraceable(CUnit* unit) {
    return unit != nullptr && unit->refCount > 0 && (unit->cycleBits & CUnit::kCycleTraced) &&
           unit->VisitHeldUnits(nullptr, nullptr);
}

class TrialDeletion {
public:
    // Trial deletion of the references among the units reachable from root (MarkGray).
    void Subtract(CUnit* root) {
        if (!IsTraceable(root) || nodes_.contains(root)) return;
        nodes_.emplace(root, TrialNode{root->refCount, false});
        order_.push_back(root);
        stack_.push_back(root);
        while (!stack_.empty()) {
            CUnit* unit = stack_.back();
            stack_.pop_back();
            unit->VisitHeldUnits(&TrialDeletion::SubtractOne, this);
        }
    }

    // Every unit left with a reference from outside keeps alive what it reaches (Scan and ScanBlack).
    void MarkLive() {
        for (CUnit* unit : order_) {
            TrialNode& node = nodes_.at(unit);
            if (node.count > 0 && !node.live) {
                node.live = true;
                stack_.push_back(unit);
            }
        }
        while (!stack_.empty()) {
            CUnit* unit = stack_.back();
            stack_.pop_back();
            unit->VisitHeldUnits(&TrialDeletion::MarkOneLive, this);
        }
    }

    // The units nothing outside holds (CollectWhite), each held once more for the caller.
    std::vector<CUnit*> TakeGarbage() {
        std::vector<CUnit*> garbage;
        for (CUnit* unit : order_) {
            if (nodes_.at(unit).live) continue;
            AddReference(unit);
            garbage.push_back(unit);
        }
        return garbage;
    }

private:
    static void SubtractOne(CUnit* held, void* arg) {
        auto* self = static_cast<TrialDeletion*>(arg);
        auto found = self->nodes_.find(held);
        if (found == self->nodes_.end()) {
            if (!IsTraceable(held)) return;
            found = self->nodes_.emplace(held, TrialNode{held->refCount, false}).first;
            self->order_.push_back(held);
            self->stack_.push_back(held);
        }
        --found->second.count;
    }

    static void MarkOneLive(CUnit* held, void* arg) {
        auto* self = static_cast<TrialDeletion*>(arg);
        auto found = self->nodes_.find(held);
        if (found == self->nodes_.end() || found->second.live) return;
        found->second.live = true;
        self->stack_.push_back(held);
    }

    std::unordered_map<CUnit*, TrialNode> nodes_;
    std::vector<CUnit*> order_;
    std::vector<CUnit*> stack_;
};

}  // namespace

thread_local int32_t g_cycleCollectionHolds = 0;

void NoteCycleCandidate(CUnit* unit) {
    if (!OnMainThread()) [[unlikely]]
        return;
    CandidateList& list = g_candidates;
    if (list.items.size() >= list.bound) [[unlikely]] {
        // Collection waits for a point where no code holds units uncounted; until then the list
        // only sheds the objects gone, and grows when most are still there.
        DropGoneCandidates();
        if (list.items.size() >= list.bound / 2) list.bound *= 2;
    }
    CObject* object = AsTracedObject(unit);
    list.items.push_back({object, object->serial});
    unit->cycleBits |= CUnit::kCycleBuffered;
}

void ForgetCycleCandidate(CUnit* unit) {
    if (!(unit->cycleBits & CUnit::kCycleBuffered)) return;
    unit->cycleBits &= CUnit::kCycleTraced;
    const uint64_t serial = AsTracedObject(unit)->serial;
    if (OnMainThread()) {
        g_candidates.gone.push_back(serial);
    } else {
        std::lock_guard<std::mutex> lock(g_goneElsewhereLock);
        g_goneElsewhere.push_back(serial);
    }
}

int32_t CycleCandidateCount() { return OnMainThread() ? static_cast<int32_t>(g_candidates.items.size()) : 0; }

int32_t CollectCycles() {
    if (g_collecting || g_cycleCollectionHolds != 0 || !OnMainThread()) return 0;
    DropGoneCandidates();
    if (g_candidates.items.empty()) return 0;
    g_collecting = true;
    g_lastCollection = std::chrono::steady_clock::now();
    // The candidates leave the list first: what freeing does may make new ones.
    std::vector<CUnit*> roots;
    roots.reserve(g_candidates.items.size());
    for (const Candidate& candidate : g_candidates.items) {
        candidate.object->cycleBits &= CUnit::kCycleTraced;
        roots.push_back(candidate.object);
    }
    g_candidates.items.clear();
    g_candidates.bound = kCycleCandidateBound;
    g_collections.fetch_add(1, std::memory_order_relaxed);

    std::vector<CUnit*> garbage;
    {
        TrialDeletion trial;
        for (CUnit* root : roots) trial.Subtract(root);
        trial.MarkLive();
        garbage = trial.TakeGarbage();
    }
    // Each garbage unit is held once more above, so none leaves memory while the others let go of
    // their references; letting go of that last reference then frees each as any release does.
    for (CUnit* unit : garbage) unit->ReleaseHeldUnits();
    for (CUnit* unit : garbage) ReleaseReference(unit);
    // Letting go listed some of them again on the way.
    DropGoneCandidates();
    g_collecting = false;
    return static_cast<int32_t>(garbage.size());
}

CUnitHold::CUnitHold(CUnit* unit) : unit_(unit), collections_(g_collections.load(std::memory_order_relaxed)) {
    AddReference(unit);
}

CUnitHold::~CUnitHold() {
    if (unit_ != nullptr && unit_->refCount > 1 && collections_ == g_collections.load(std::memory_order_relaxed)) {
        --unit_->refCount;
        return;
    }
    ReleaseReference(unit_);
}

int32_t CollectCyclesIfMany() { return CycleCandidateCount() >= kCycleCandidateBound ? CollectCycles() : 0; }

int32_t CollectCyclesWhenIdle() {
    if (!OnMainThread() || g_candidates.items.empty()) return 0;
    if (CycleCandidateCount() < kCycleCandidateBound &&
        std::chrono::steady_clock::now() - g_lastCollection < std::chrono::milliseconds(500))
        return 0;
    return CollectCycles();
}
