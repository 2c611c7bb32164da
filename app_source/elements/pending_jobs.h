// The pending-job list: objects whose render is due. A change queues the object that owns the
// changed canvas; the idle loop runs each job (the object's render) when no message is waiting and
// removes it. Objects leave the list before they are destroyed. User-interface thread only.
#pragma once

#include <cstdint>

class CObject;

// Adds the object once, while jobs are enabled.
void AddPendingJob(CObject* object);
void RemovePendingJob(CObject* object);
bool IsPendingJob(const CObject* object);
int32_t PendingJobCount();
// Runs the jobs queued so far, oldest first, each removed before its render runs.
void RunPendingJobs();
// Switches the queueing of jobs off and on (it starts on).
void EnablePendingJobs(bool on);
