// GBK texts converted on several threads at once, in a process where no text was converted
// before, so the threads make the conversion's kept tables between them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Common/GbkConvert.h"

namespace {

// One two-byte code (of the area where every code is a character) for each of 72 lead bytes,
// from a different starting lead byte for each thread.
std::string textFrom(int first) {
    std::string text;
    for (int k = 0; k < 72; ++k) {
        text += char(0xB0 + (first + k) % 72);
        text += char(0xA1 + k % 80);
        text += 'a';
    }
    return text;
}

std::string convert(const std::string& gbk) {
    std::string out(3 * gbk.size() + 1, '\0');
    out.resize(gbkToUtf8Into(gbk.data(), gbk.size(), out.data(), out.size()));
    return out;
}

}  // namespace

TEST(GbkConvertThreads, FirstConversionsOnSeveralThreadsAgree) {
    constexpr int kThreads = 6;
    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([i, &results] { results[size_t(i)] = convert(textFrom(i * 12)); });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[size_t(i)].size(), 72u * 4) << i;  // every code converted: three bytes and the a
        EXPECT_EQ(results[size_t(i)], convert(textFrom(i * 12))) << i;
    }
}
