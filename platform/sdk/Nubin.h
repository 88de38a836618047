#pragma once
// The SDK base layer's callback pump. The maker group's services (the version service, the
// connector) queue their callbacks here. With manual update on, a queued callback runs only when
// the game calls Nubin_UpdateUIThread on its main thread; with it off (the default) a service runs
// its callbacks at the end of its own poll, on the polling thread.
#include <functional>

void Nubin_EnableManualUpdate(bool enable);
// Runs every service's poll (in registration order), then every queued callback in queue order,
// all on the calling thread (also the callbacks queued by the polls and by the callbacks
// themselves); returns how many callbacks ran. A call made from inside a poll or a callback only
// runs the queue.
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
// Registers owner's poll (one per owner; a second call replaces it): the pump runs it before the
// queue. A service whose work is polled (the connector's sockets) does it only there.
void AddPoll(const void* owner, std::function<void()> fn);
// Removes owner's poll; after the call returns it never runs again (also when called by a poll).
void RemovePoll(const void* owner);
// Back to the start: nothing queued, manual update off. The polls stay: they belong to live
// services.
void Reset();
}  // namespace nubin
