/*
 * Keeps one process-wide list of plain object pointers in queueing order. The list takes no
 * reference to its objects, so an object still queued must be removed before it is destroyed.
 */
#include "elements/pending_jobs.h"

#include <algorithm>
#include <vector>

#include "object/object.h"

namespace {

std::vector<CObject*>& Jobs() {
    static std::vector<CObject*> jobs;
    return jobs;
}

bool g_jobsEnabled = true;

}  // namespace

void AddPendingJob(CObject* object) {
    if (!g_jobsEnabled || object == nullptr || IsPendingJob(object))
        return;
    Jobs().push_back(object);
}

void RemovePendingJob(CObject* object) {
    auto& jobs = Jobs();
    jobs.erase(std::remove(jobs.begin(), jobs.end(), object), jobs.end());
}

bool IsPendingJob(const CObject* object) {
    const auto& jobs = Jobs();
    return std::find(jobs.begin(), jobs.end(), object) != jobs.end();
}

int32_t PendingJobCount() { return static_cast<int32_t>(Jobs().size()); }

void RunPendingJobs() {
    // Jobs queued by a render wait for the next round; an object destroyed meanwhile has left the list.
    size_t due = Jobs().size();
    while (due-- > 0 && !Jobs().empty()) {
        CObject* job = Jobs().front();
        // The job leaves the list before it renders, because AddPendingJob refuses an object still
        // listed and a render could not queue itself again.
        Jobs().erase(Jobs().begin());
        job->Render(0);
    }
}

void EnablePendingJobs(bool on) { g_jobsEnabled = on; }
