#pragma once
// The connection's caches used as the packet manager uses them.
#include <algorithm>
#include <string>

#include "Net/TcpClientEx.h"

namespace cache_io {

// Fills the send cache and hands over its length.
inline bool QueueSend(TcpClientEx& client, const std::string& bytes) {
    unsigned char* cache = client.ExchangeInCache(1, 0);
    if (!cache || bytes.size() > (size_t)TcpClientEx::kCacheSize) return false;
    std::copy(bytes.begin(), bytes.end(), cache);
    return client.ExchangeInCache(1, (int)bytes.size()) != nullptr;
}

// Takes the waiting received message ("" when none), which empties the receive cache.
inline std::string TakeReceived(TcpClientEx& client) {
    int n = client.GetRecvLength();
    unsigned char* cache = client.ExchangeInCache(0, 0);
    return std::string(reinterpret_cast<char*>(cache), (size_t)n);
}

}  // namespace cache_io
