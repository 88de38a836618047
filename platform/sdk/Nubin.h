#pragma once
// The SDK base layer's callback pump. The maker group's services (the version service, the
// connector) queue their callbacks here. With manual update on, a queued callback runs only when
// the game calls Nubin_UpdateUIThread on its main thread; with it off (the default) a service runs
// its callbacks at the end of its own poll, on the polling thread.
#include <functional>

void Nubin_EnableManualUpdate(bool enable);
// Runs every queued callback in queue order on the calling thread (also those queued by the
// callbacks themselves); returns how many ran.
int Nubin_UpdateUIThread();

namespace nubin {
bool ManualUpdate();
// Queues a callback of owner (a service object).
void Post(const void* owner, std::function<void()> fn);
// Drops every queued callback of owner (a service being released).
void Drop(const void* owner);
// What a service calls at the end of its poll: runs the queue unless manual update is on.
void DeliverIfAutomatic();
// Number of queued callbacks.
int Pending();
// Back to the start: nothing queued, manual update off.
void Reset();
}  // namespace nubin
