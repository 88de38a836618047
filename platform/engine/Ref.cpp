/*
 * Counts references on objects and lets a pool postpone the last release. autorelease leaves the
 * count as it is: it only queues a release that clear makes later. Apart from the counts, a global
 * atomic tally goes up in each Ref constructor and down in each destructor.
 */
#include "engine/Ref.h"

#include <atomic>

#include "engine/Log.h"

namespace engine {
namespace {
std::atomic<long> g_live{0};
}

Ref::Ref() { g_live.fetch_add(1, std::memory_order_relaxed); }
Ref::~Ref() { g_live.fetch_sub(1, std::memory_order_relaxed); }

long Ref::liveObjects() { return g_live.load(std::memory_order_relaxed); }

void Ref::retain() { ++_referenceCount; }

void Ref::release() {
    if (_referenceCount == 0) {
        // Over-release: a bug in the caller; refuse rather than free twice.
        log("engine: release of an object with no reference left");
        return;
    }
    if (--_referenceCount == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::getInstance()->addObject(this);
    return this;
}

AutoreleasePool* AutoreleasePool::getInstance() {
    static AutoreleasePool pool;
    return &pool;
}

void AutoreleasePool::addObject(Ref* object) {
    if (object) _objects.push_back(object);
}

void AutoreleasePool::clear() {
    _clearing = true;
    // Taking the list out first lets destructors autorelease more objects without disturbing this
    // loop.
    std::vector<Ref*> round;
    round.swap(_objects);
    for (Ref* o : round) o->release();
    _clearing = false;
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

}  // namespace engine
