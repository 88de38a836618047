#include "sdk/VersionMgr.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "sdk/Nubin.h"

namespace vantu {
namespace {

std::mutex g_mutex;
VersionScript g_script;
std::string g_lastConfig;
int g_goOns = 0;

VersionScript script() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_script;
}

class VersionMgr final : public IVersionMgr {
public:
    ~VersionMgr() override { nubin::Drop(this); }

    bool Init(const void* block, unsigned size) override {
        if (!block || size < 12) return false;
        const auto* b = static_cast<const unsigned char*>(block);
        uintptr_t cb = 0;
        std::memcpy(&cb, b, sizeof cb < 8 ? sizeof cb : 8);
        uint32_t len = (uint32_t)b[8] | ((uint32_t)b[9] << 8) | ((uint32_t)b[10] << 16) | ((uint32_t)b[11] << 24);
        if (!cb || len == 0 || len > size - 12) return false;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_lastConfig.assign(reinterpret_cast<const char*>(b + 12), len);
        }
        script_ = script();
        if (script_.refuseInit) return false;
        callback_ = reinterpret_cast<IVersionMgrCallback*>(cb);
        if (script_.steps.empty()) script_.steps.push_back(VersionStep{});
        return true;
    }
    bool CheckVersionUpdate() override {
        if (!callback_ || phase_ != Idle) return false;
        phase_ = Checking;
        return true;
    }
    bool SetNextAction(bool goOn) override {
        if (!callback_) return false;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_goOns++;
        }
        if (!goOn) {
            phase_ = Done;
            return true;
        }
        goOn_ = true;
        if (phase_ == Informed) phase_ = Updating;
        return true;
    }
    bool Poll() override {
        if (!callback_) return false;
        bool busy = true;
        IVersionMgrCallback* cb = callback_;
        switch (phase_) {
            case Idle:
            case Done: busy = false; break;
            case Checking: {
                IVersionMgrCallback::_tagVersionInfo info{};
                info.hasNewVersion = script_.newVersion ? 1 : 0;
                std::snprintf(info.versionText, sizeof info.versionText, "%s", script_.newVersion ? "next" : "current");
                nubin::Post(this, [cb, info] { cb->OnGetNewVersionInfo(info); });
                phase_ = goOn_ ? Updating : Informed;
                break;
            }
            case Informed: break;
            case Updating: {
                const VersionStep s = script_.steps[step_++];
                switch (s.kind) {
                    case VersionStep::Progress:
                        nubin::Post(this, [cb, s] { cb->OnProgress(s.stage, s.total, s.done); });
                        break;
                    case VersionStep::Message:
                        nubin::Post(this, [cb, s] { cb->OnActionMsgArrive(s.text.c_str()); });
                        break;
                    case VersionStep::Error:
                        nubin::Post(this, [cb, s] { cb->OnError(s.stage, s.code); });
                        phase_ = Done;
                        break;
                    case VersionStep::Success:
                        nubin::Post(this, [cb] { cb->OnSuccess(); });
                        phase_ = Done;
                        break;
                }
                if (step_ >= script_.steps.size() && phase_ == Updating) phase_ = Done;
                break;
            }
        }
        nubin::DeliverIfAutomatic();
        return busy;
    }
    void Uninit() override {
        nubin::Drop(this);
        callback_ = nullptr;
        phase_ = Idle;
    }

private:
    enum Phase { Idle, Checking, Informed, Updating, Done };
    VersionScript script_;
    IVersionMgrCallback* callback_ = nullptr;
    Phase phase_ = Idle;
    bool goOn_ = false;
    size_t step_ = 0;
};

}  // namespace

void SetVersionScript(const VersionScript& s) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_script = s;
}

void ResetVersionScript() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_script = VersionScript{};
    g_lastConfig.clear();
    g_goOns = 0;
}

std::string LastVersionConfig() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lastConfig;
}

int VersionGoOnCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_goOns;
}

}  // namespace vantu

vantu::IVersionMgr* CreateVersionMgr() {
    if (vantu::script().refuseCreate) return nullptr;
    return new vantu::VersionMgr;
}

void ReleaseVersionMgr(vantu::IVersionMgr** mgr) {
    if (!mgr) return;
    delete *mgr;
    *mgr = nullptr;
}
