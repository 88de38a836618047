// GBK texts converted on several threads at once, in a process where no text was converted
// before, so the threads make the conversion's kept tables between them; and tables read on
// several threads, one table a thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Common/GbkConvert.h"
#include "Common/NewFileReadSLK.h"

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

// Each thread loads tables of its own, reads every GBK text once (each converts into its own
// table) and releases them, while the others do the same.
TEST(SlkReaderThreads, TablesReadOnSeveralThreadsKeepTheirTexts) {
    constexpr int kThreads = 6, kRows = 300;
    auto fileOf = [](int thread) {
        std::string file = "C;Y1;X1;K\"a\"\nC;X2;K\"b\"\n";
        for (int i = 0; i < kRows; ++i)
            file += "C;Y" + std::to_string(i + 2) + ";X1;K\"" + textFrom(thread * 12 + i % 5) + "\"\nC;X2;K" +
                    std::to_string(i) + "\n";
        return file;
    };
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &wrong, &fileOf] {
            std::string file = fileOf(t);
            for (int round = 0; round < 4; ++round) {
                NewFileReadSLK reader;
                reader.GetInfoFromMemory(file.data(), unsigned(file.size()));
                if (reader.RowCount() != unsigned(kRows)) ++wrong[size_t(t)];
                for (unsigned r = 0; r < reader.RowCount(); ++r)
                    if (reader.GetValue(r, 0)->ToString() != convert(textFrom(t * 12 + int(r) % 5)) ||
                        reader.GetValue(r, 1)->ToInt32() != int(r))
                        ++wrong[size_t(t)];
            }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << t;
}
