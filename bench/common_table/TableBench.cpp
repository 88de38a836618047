// The table reader against the floor of reading the same bytes: a memchr scan of the lines.
//
// The table is 5000 rows x 40 columns (about 5 MB) as a spreadsheet exports it: ids, small
// numbers, decimals, ASCII texts (with an escaped ';') and GBK texts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "clock/Clock.h"

namespace {

const std::vector<char>& tableBytes() {
    static const std::vector<char> bytes = [] {
        std::string out = "ID;PWXL;N;E\nP;PGeneral\nB;Y5001;X40;D0 0 5000 39\n";
        char buf[160];
        for (int x = 1; x <= 40; ++x) {
            std::snprintf(buf, sizeof buf, x == 1 ? "C;Y1;X%d;K\"column%02d\"\n" : "C;X%d;K\"column%02d\"\n", x, x);
            out += buf;
        }
        unsigned seed = 12345;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
        for (int y = 2; y <= 5001; ++y) {
            for (int x = 1; x <= 40; ++x) {
                int n = x == 1 ? snprintf(buf, sizeof buf, "C;Y%d;X1;K", y) : snprintf(buf, sizeof buf, "C;X%d;K", x);
                out.append(buf, size_t(n));
                switch (x % 5) {
                    case 0: n = snprintf(buf, sizeof buf, "%d\n", y * 100 + x); break;
                    case 1: n = snprintf(buf, sizeof buf, "%u\n", next() % 1000); break;
                    case 2: n = snprintf(buf, sizeof buf, "%u.%02u\n", next() % 100, next() % 100); break;
                    case 3:
                        n = snprintf(buf, sizeof buf, "\"item_%u_text_of_the_sample;;%u\"\n", next(), next() % 7);
                        break;
                    default:  // GBK: "hello ... world of words"
                        n = snprintf(buf, sizeof buf,
                                     "\"\xc4\xe3\xba\xc3\xc4\xe3\xba\xc3\xc4\xe3\xba\xc3 %u "
                                     "\xca\xc0\xbd\xe7\xb5\xc4\xce\xc4\xd7\xd6\xca\xc0\xbd\xe7\"\n",
                                     next());
                        break;
                }
                out.append(buf, size_t(n));
            }
        }
        out += "E\n";
        std::vector<char> v(out.begin(), out.end());
        v.push_back(0);
        return v;
    }();
    return bytes;
}

size_t lineScan(const char* p, const char* end) {
    size_t lines = 0;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl) break;
        ++lines;
        p = nl + 1;
    }
    return lines;
}

void parse(NewFileReadSLK& r) {
    auto& b = tableBytes();
    r.setCharsetConvert(true);
    r.GetInfoFromMemory(const_cast<char*>(b.data()), unsigned(b.size()));
}

void BM_MemchrLineScan(benchmark::State& state) {
    auto& b = tableBytes();
    for (auto _ : state) benchmark::DoNotOptimize(lineScan(b.data(), b.data() + b.size() - 1));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}
BENCHMARK(BM_MemchrLineScan)->Unit(benchmark::kMillisecond);

void BM_ParseTable(benchmark::State& state) {
    auto& b = tableBytes();
    for (auto _ : state) {
        NewFileReadSLK r;
        parse(r);
        benchmark::DoNotOptimize(r.RowCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}
BENCHMARK(BM_ParseTable)->Unit(benchmark::kMillisecond);

// Reads every cell's text once, as a table's first full read does (GBK texts convert here).
size_t readAll(NewFileReadSLK& r) {
    size_t sum = 0;
    for (unsigned row = 0; row < r.RowCount(); ++row)
        for (unsigned c = 0; c < r.ColumnCount(); ++c) sum += size_t(r.GetValue(row, c)->ToString()[0]);
    return sum;
}

// The parse (and, with `readTexts`, the first read of every text) over the line scan, both in the
// same run, alternating, so the ratio is measured under the same conditions.
void parseVsMemchr(benchmark::State& state, bool readTexts) {
    auto& b = tableBytes();
    uint64_t scanMicros = 0, parseMicros = 0;
    for (auto _ : state) {
        uint64_t t0 = platform::clock::monotonicMicros();
        benchmark::DoNotOptimize(lineScan(b.data(), b.data() + b.size() - 1));
        uint64_t t1 = platform::clock::monotonicMicros();
        {
            NewFileReadSLK r;
            parse(r);
            benchmark::DoNotOptimize(r.RowCount());
            if (readTexts) benchmark::DoNotOptimize(readAll(r));
        }
        uint64_t t2 = platform::clock::monotonicMicros();
        scanMicros += t1 - t0;
        parseMicros += t2 - t1;
    }
    state.counters["ratio"] = scanMicros ? double(parseMicros) / double(scanMicros) : 0.0;
    state.counters["scan_ms"] = double(scanMicros) / 1000.0 / double(state.iterations());
    state.counters["parse_ms"] = double(parseMicros) / 1000.0 / double(state.iterations());
}

void BM_TableParseVsMemchr(benchmark::State& state) { parseVsMemchr(state, false); }
BENCHMARK(BM_TableParseVsMemchr)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TableParseReadAllVsMemchr(benchmark::State& state) { parseVsMemchr(state, true); }
BENCHMARK(BM_TableParseReadAllVsMemchr)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The conversion cost: the first ToString of every cell converts its GBK text, the second
// returns the kept text.
void BM_FirstToString(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        NewFileReadSLK r;
        parse(r);
        state.ResumeTiming();
        benchmark::DoNotOptimize(readAll(r));
        state.PauseTiming();
        r.ReleaseMemory();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstToString)->Unit(benchmark::kMillisecond);

void BM_SecondToString(benchmark::State& state) {
    NewFileReadSLK r;
    parse(r);
    readAll(r);
    for (auto _ : state) benchmark::DoNotOptimize(readAll(r));
}
BENCHMARK(BM_SecondToString)->Unit(benchmark::kMillisecond);

}  // namespace
