// The kept conversion tables against iconv itself, called the way the converter once called it.
#include <gtest/gtest.h>

#include <iconv.h>

#include <random>
#include <string>

#include "Common/GbkConvert.h"

namespace {

// The descriptor is opened once and reused, so it is reset before each conversion. Zero capacity
// must return early, because capacity - 1 would wrap to a huge size.
std::string byIconv(const std::string& in, size_t capacity) {
    static iconv_t cd = iconv_open("UTF-8", "GBK");
    std::string out(capacity, '\0');
    if (capacity == 0 || in.empty()) return {};
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* dst = out.data();
    size_t outLeft = capacity - 1;
    // The result is ignored on purpose: iconv stops at a bad or cut-off code or a full buffer, and
    // dst then marks the end of what was written.
    iconv(cd, &src, &inLeft, &dst, &outLeft);
    out.resize(size_t(dst - out.data()));
    return out;
}

// One extra byte past the stated capacity holds a marker that must survive. The returned length
// excludes the terminator, so it stays below capacity, or is 0 when capacity is 0.
std::string byTables(const std::string& in, size_t capacity) {
    std::string out(capacity + 1, '\x7f');
    size_t n = gbkToUtf8Into(in.data(), in.size(), out.data(), capacity);
    EXPECT_LT(n, capacity == 0 ? 1 : capacity);
    if (capacity) {
        EXPECT_EQ(out[n], '\0');
    }
    EXPECT_EQ(out[capacity], '\x7f') << "wrote past the buffer";
    out.resize(n);
    return out;
}

}  // namespace

TEST(GbkConvert, EveryByteAndEveryPairAsIconvGivesThem) {
    for (int b = 1; b < 256; ++b) {
        std::string one(1, char(b));
        ASSERT_EQ(byTables(one, 8), byIconv(one, 8)) << "byte " << b;
        // After ASCII and before it, so a stop keeps what came first.
        std::string mixed = "ab" + one + "c";
        ASSERT_EQ(byTables(mixed, 16), byIconv(mixed, 16)) << "byte " << b;
        for (int t = 0; t < 256; ++t) {
            // The trailing z shows how many bytes were consumed, as it can itself be the second
            // byte of a code that starts at t.
            std::string pair{char(b), char(t), 'z'};
            ASSERT_EQ(byTables(pair, 16), byIconv(pair, 16)) << "pair " << b << " " << t;
        }
    }
}

TEST(GbkConvert, ShortBuffersAndRandomTexts) {
    std::mt19937 rng(99);
    for (int round = 0; round < 2000; ++round) {
        // Mostly valid two-byte codes and ASCII runs, with now and then any byte.
        std::string text;
        size_t codes = rng() % 24;
        for (size_t i = 0; i < codes; ++i) {
            unsigned pick = rng() % 10;
            if (pick < 5) {
                // Lead bytes run from 0xb0 to 0xef and second bytes from 0xa1 to 0xfe.
                text += char(0xb0 + rng() % 0x40);
                text += char(0xa1 + rng() % 0x5e);
            } else if (pick < 9) {
                text.append(1 + rng() % 10, char('a' + rng() % 26));
            } else {
                text += char(1 + rng() % 255);
            }
        }
        // Small capacities cut the output at awkward places: 4 leaves room for one three-byte
        // character plus the terminator, while 3 cannot hold one. The last size fits the whole
        // text, since an input byte yields at most three.
        for (size_t capacity :
             {size_t(1), size_t(2), size_t(3), size_t(4), size_t(7), size_t(9), size_t(17), 3 * text.size() + 1})
            ASSERT_EQ(byTables(text, capacity), byIconv(text, capacity))
                << "round " << round << " capacity " << capacity;
    }
    // A null output buffer must give 0 even though the capacity is not zero.
    EXPECT_EQ(gbkToUtf8Into("\xc4\xe3", 2, nullptr, 8), 0u);
    EXPECT_EQ(byTables("", 4), "");
}
