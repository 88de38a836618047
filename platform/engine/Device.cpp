#include "engine/Device.h"

namespace engine {

DeviceState& Device::state() {
    static DeviceState s;
    return s;
}

void Device::setLockScreen(bool keepOn) {
    state().screenLockCalls.push_back(keepOn);
    state().screenKeptOn = keepOn;
}

bool Device::checkNetReachable(const std::string& address, int port) {
    state().reachabilityChecks.emplace_back(address, port);
    return state().netReachable;
}

bool Device::openURL(const std::string& url) {
    state().openedUrls.push_back(url);
    return true;
}

}  // namespace engine
