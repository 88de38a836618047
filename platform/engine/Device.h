#pragma once
// The device extension: what the phone reports about itself and the few requests the game makes
// of it. On the phone they go to the app's Java side: the game's Java bridge installs a
// DeviceBridge when the native library is loaded and removes it when it is unloaded, and while one
// is installed every call below goes through it. Without a bridge, values come from
// Device::state(), which the host and the tests set, and the requests (screen lock, URLs,
// reachability checks) are recorded there in order.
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
    double versionId = -1;      // -1: none (Android)
    float dpi = 160.f;
    // Recorded requests.
    std::vector<bool> screenLockCalls;  // argument of every setLockScreen call
    bool screenKeptOn = false;
    std::vector<std::string> openedUrls;
    std::vector<std::pair<std::string, int>> reachabilityChecks;
};

// The phone's side of the device functions; every member is set.
struct DeviceBridge {
    std::string (*uuid)();
    void (*setLockScreen)(bool keepOn);
    bool (*checkNetReachable)(const std::string& address, int port);
    std::string (*osInfo)();
    long (*totalMemory)();
    long (*availableMemory)();
    void (*openURL)(const std::string& url);
};

class Device {
public:
    static DeviceState& state();
    static void reset() { state() = DeviceState(); }
    // Installs the bridge (null: back to state()); the bridge must outlive its installation.
    static void setBridge(const DeviceBridge* bridge);
    static const DeviceBridge* bridge();

    static std::string getDeviceUUID();
    // true: keep the screen from locking.
    static void setLockScreen(bool keepOn);
    static Rect getSafeAreaRect() { return state().safeArea; }
    // Without a bridge the answer arrives at once and the check is recorded.
    static bool checkNetReachable(const std::string& address, int port);
    static std::string getOSInfo();
    static long getTotalMemory();
    static long getAvailableMemory();
    static bool openURL(const std::string& url);
    static double getCurrentVersionId() { return state().versionId; }
    static float getDPI() { return state().dpi; }
};

}  // namespace engine
