#pragma once
// The connector stand-in made ready for a test of the connection or of what drives it: nothing
// queued in the SDK's pump, no connectors, the simulated clock, the settings table with an
// application id and the endpoint, and a memory peer playing the server there.
#include <memory>

#include "Common/GlobalInitConfig.h"
#include "clock/Clock.h"
#include "sdk/Nubin.h"
#include "sdk/Vesper.h"
#include "sdk/VesperMemory.h"
#include "tests/common_table/MemoryFiles.h"
#include "tests/common_table/SylkText.h"

namespace connector_stage {

constexpr const char* kAddress = "10.9.8.7:16301";

// Before the connection is made (the settings are read at its construction); the settings stay
// while the returned object lives. Needs a memory_files::Scope.
inline std::unique_ptr<GlobalInitConfig> Begin(std::shared_ptr<NVesper::MemoryPeer> peer) {
    nubin::Reset();
    NVesper::ResetVesper();
    platform::clock::useSimulated();
    memory_files::files()[GlobalInitConfig::kPath] = sylk_text::fromGrid(
        {{"key", "val"}, {"string", "string"}, {"connectorAppId", "4242"}, {"gameServerAddress", kAddress}});
    auto config = std::make_unique<GlobalInitConfig>();
    NVesper::AttachMemoryPeer(kAddress, std::move(peer));
    return config;
}

// After the connection is gone.
inline void End() {
    NVesper::DetachAllMemoryPeers();
    NVesper::ResetVesper();
    nubin::Reset();
    platform::clock::useReal();
}

}  // namespace connector_stage
