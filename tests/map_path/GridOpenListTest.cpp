// The open list against a plain ordered reference: smallest f first, the latest added first among
// equal f, through f values below the window, far beyond it and wrapping round its buckets. Among
// equal f below the window the list gives the smallest index first, so there only f and the
// entries themselves are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <tuple>

#include "GameRender/Map/Path/GridOpenList.h"

namespace {

// (f, -order of adding, index): the first element is the entry the list must give next.
using Reference = std::set<std::tuple<uint32_t, int64_t, uint32_t>>;

TEST(GridOpenList, TakesInTheOrderOfAPlainReference) {
    struct Case {
        const char* name;
        uint32_t start;    // the first f
        int spread;        // how far a new f may lie from the last taken
        int below;         // how far below it (an inconsistent heuristic)
        double popShare;   // share of steps that take an entry
        bool newestFirst;  // equal f taken newest first
    } cases[] = {
        {"close together", 1000, 40, 0, 0.45, true},
        {"equal f, newest first", 500, 0, 0, 0.3, true},
        {"beyond the window", 10, 20000, 0, 0.5, true},
        {"below the window", 9000, 300, 200, 0.5, false},
        {"wrapping round the buckets", 4090, 3000, 3000, 0.48, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        GridOpenList open;
        for (int round = 0; round < 3; ++round) {  // the same list again after a clear
            Reference ref;
            uint32_t last = c.start;
            int64_t order = 0;
            std::uniform_real_distribution<double> coin(0, 1);
            std::uniform_int_distribution<int> step(-c.below, c.spread);
            for (int i = 0; i < 20000; ++i) {
                if (!ref.empty() && coin(rng) < c.popShare) {
                    const auto want = *ref.begin();
                    const uint64_t got = open.pop();
                    ASSERT_EQ(uint32_t(got >> 32), std::get<0>(want)) << "step " << i;
                    if (c.newestFirst) {
                        ASSERT_EQ(uint32_t(got), std::get<2>(want)) << "step " << i;
                        ref.erase(ref.begin());
                    } else {
                        auto it = std::find_if(ref.begin(), ref.end(), [&](const auto& e) {
                            return std::get<0>(e) == uint32_t(got >> 32) && std::get<2>(e) == uint32_t(got);
                        });
                        ASSERT_NE(it, ref.end()) << "step " << i;
                        ref.erase(it);
                    }
                    last = std::get<0>(want);
                } else {
                    const uint32_t f = uint32_t(std::max<int64_t>(0, int64_t(last) + step(rng)));
                    const uint32_t index = uint32_t(i);
                    open.push(f, index);
                    ref.insert({f, -(order++), index});
                }
                ASSERT_EQ(open.size(), ref.size());
            }
            open.clear();
            EXPECT_TRUE(open.empty());
        }
    }
}

}  // namespace
