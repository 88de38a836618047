/*
 * Converts packages to and from wire bytes, so that tests can work with fields. Packed zeroes a
 * CsPkg, lets the caller fill it and returns its bytes; Unpacked does the reverse and gives null
 * when the bytes do not parse. Recorder takes the place of a real connection and passes what is
 * sent to it through Unpacked, keeping the packages in order.
 */
#pragma once
// Pieces the server suites share: a connection that records what the core sends, and packets
// packed as the client packs them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Protocol/CsPkg.h"
#include "tools/gameserver/core/GameServer.h"

namespace gameserver_test {

inline std::unique_ptr<pelmobile::CsPkg> Unpacked(const void* data, size_t size) {
    auto pkg = std::make_unique<pelmobile::CsPkg>();
    // Zeroed first, so fields that the bytes do not set read as 0.
    std::memset(static_cast<void*>(pkg.get()), 0, sizeof *pkg);
    uint64_t used = 0;
    if (pkg->unpackTLV(data, size, &used) != 0) return nullptr;
    return pkg;
}

struct Recorder : gameserver::Connection {
    std::vector<int32_t> answers;
    std::vector<std::unique_ptr<pelmobile::CsPkg>> got;
    int raw = 0;
    bool closed = false;
    void Answer(int32_t code) override { answers.push_back(code); }
    void Send(const void* data, size_t size) override {
        auto pkg = Unpacked(data, size);
        ASSERT_TRUE(pkg);
        got.push_back(std::move(pkg));
    }
    // Raw sends are only counted; their bytes are not unpacked.
    void SendRaw(const void*, size_t) override { ++raw; }
    void Close(int) override { closed = true; }
};

inline std::string Packed(int32_t cmd, int32_t seq, const std::function<void(pelmobile::CsPkg&)>& fill = {}) {
    auto pkg = std::make_unique<pelmobile::CsPkg>();
    std::memset(static_cast<void*>(pkg.get()), 0, sizeof *pkg);
    pkg->head.cmd = cmd;
    pkg->head.seq = seq;
    if (fill) fill(*pkg);
    // One packet has to fit in these 32767 bytes; the string is then cut to the length used.
    std::string bytes(32767, '\0');
    uint64_t used = 0;
    EXPECT_EQ(pkg->packTLV(bytes.data(), bytes.size(), &used, true), 0);
    bytes.resize(used);
    return bytes;
}

}  // namespace gameserver_test
