/*
 * Sends device queries and requests to the installed bridge, or to the in-memory state when there
 * is none. Each forwarding function loads the bridge pointer once and uses that copy for both the
 * test and the call, so a bridge removed in between cannot turn it into null.
 */
#include "engine/Device.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<const DeviceBridge*> g_bridge{nullptr};
}  // namespace

DeviceState& Device::state() {
    // Created on the first call, so it is usable during the static initialization of other files.
    static DeviceState s;
    return s;
}

void Device::setBridge(const DeviceBridge* bridge) { g_bridge.store(bridge); }
const DeviceBridge* Device::bridge() { return g_bridge.load(); }

std::string Device::getDeviceUUID() {
    if (const DeviceBridge* b = bridge()) return b->uuid();
    return state().uuid;
}

void Device::setLockScreen(bool keepOn) {
    // With a bridge nothing is recorded in state().
    if (const DeviceBridge* b = bridge()) {
        b->setLockScreen(keepOn);
        return;
    }
    state().screenLockCalls.push_back(keepOn);
    state().screenKeptOn = keepOn;
}

bool Device::checkNetReachable(const std::string& address, int port) {
    if (const DeviceBridge* b = bridge()) return b->checkNetReachable(address, port);
    state().reachabilityChecks.emplace_back(address, port);
    return state().netReachable;
}

std::string Device::getOSInfo() {
    if (const DeviceBridge* b = bridge()) return b->osInfo();
    return state().osInfo;
}

long Device::getTotalMemory() {
    if (const DeviceBridge* b = bridge()) return b->totalMemory();
    return state().totalMemory;
}

long Device::getAvailableMemory() {
    if (const DeviceBridge* b = bridge()) return b->availableMemory();
    return state().availableMemory;
}

bool Device::openURL(const std::string& url) {
    if (const DeviceBridge* b = bridge()) {
        b->openURL(url);
        // The bridge's openURL returns nothing, so true means only that the request was passed on.
        return true;
    }
    state().openedUrls.push_back(url);
    return true;
}

}  // namespace engine
