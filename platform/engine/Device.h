#pragma once
// The device extension: what the phone reports about itself and the few requests the game makes
// of it. Values come from Device::state(), which the host and the tests set; the requests
// (screen lock, URLs, reachability checks) are recorded there in order.
#include <string>
#include <utility>
#include <vector>

#include "engine/Types.h"

namespace engine {

struct DeviceState {
    std::string uuid = "00000000-0000-4000-8000-000000000000";
    Rect safeArea{0.f, 0.f, 0.f, 0.f};  // empty: the whole screen is safe
    bool netReachable = true;
    std::string osInfo = "headless";
    long totalMemory = -1;      // -1: unknown
    long availableMemory = -1;  // -1: unknown
    int versionId = -1;
    float dpi = 160.f;
    // Recorded requests.
    std::vector<bool> screenLockCalls;  // argument of every setLockScreen call
    bool screenKeptOn = false;
    std::vector<std::string> openedUrls;
    std::vector<std::pair<std::string, int>> reachabilityChecks;
};

class Device {
public:
    static DeviceState& state();
    static void reset() { state() = DeviceState(); }

    static std::string getDeviceUUID() { return state().uuid; }
    // true: keep the screen from locking.
    static void setLockScreen(bool keepOn);
    static Rect getSafeAreaRect() { return state().safeArea; }
    // The answer arrives at once here; the check is recorded.
    static bool checkNetReachable(const std::string& address, int port);
    static std::string getOSInfo() { return state().osInfo; }
    static long getTotalMemory() { return state().totalMemory; }
    static long getAvailableMemory() { return state().availableMemory; }
    static bool openURL(const std::string& url);
    static int getCurrentVersionId() { return state().versionId; }
    static float getDPI() { return state().dpi; }
};

}  // namespace engine
