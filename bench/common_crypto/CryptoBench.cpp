// MD5 and Blowfish against OpenSSL in the same run (each alone, and the two alternating in one
// benchmark for the ratio), and the pile-up scrambler on a player-record sized image.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>
#include <openssl/md5.h>

#include <cstring>
#include <random>
#include <vector>

#include "Common/Blowfish.h"
#include "Common/CommonDOVLib.h"
#include "Common/MD5Manager.h"
#include "Common/ProgramConstants.h"
#include "Common/RandMisc.h"
#include "bench/Alternate.h"

namespace {

// A fixed seed gives the same bytes on every run and to both sides of a comparison: the MD5
// benchmarks all use seed 1, the Blowfish ones seed 2. Each 32-bit draw supplies one byte, its low
// 8 bits.
std::vector<unsigned char> randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<unsigned char> b(n);
    for (auto& c : b) c = static_cast<unsigned char>(rng());
    return b;
}

// Init and final run inside the loop, so each iteration is one whole digest and short messages
// carry their full overhead. At 64 bytes the padding no longer fits the first block, so MD5
// compresses two blocks for one block of data.
void BM_MD5_Game(benchmark::State& state) {
    auto data = randomBytes(static_cast<size_t>(state.range(0)), 1);
    CMD5_Manager md5;
    for (auto _ : state) {
        md5.MD5Init(0);
        md5.MD5Update(data.data(), static_cast<unsigned>(data.size()));
        md5.MD5Final();
        benchmark::DoNotOptimize(md5.GetDigest()[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_MD5_OpenSSL(benchmark::State& state) {
    auto data = randomBytes(static_cast<size_t>(state.range(0)), 1);
    unsigned char digest[16];
    for (auto _ : state) {
        MD5_CTX ctx;
        MD5_Init(&ctx);
        MD5_Update(&ctx, data.data(), data.size());
        MD5_Final(digest, &ctx);
        benchmark::DoNotOptimize(digest[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Both libraries get this same 16-byte key. Mind the argument order: Blowfish_Init takes the key
// before its length, BF_set_key the length before the key.
const unsigned char kKey[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};

// The key is expanded once before the loop, so only the block encryption is timed. The buffer is
// encrypted in place, which makes each iteration's output the next one's input.
void BM_Blowfish_Game(benchmark::State& state) {
    auto data = randomBytes(static_cast<size_t>(state.range(0)), 2);
    BLOWFISH_CTX ctx;
    Blowfish_Init(&ctx, kKey, 16);
    for (auto _ : state) {
        BF_EncryptBlocks(&ctx, data.data(), data.size());
        benchmark::DoNotOptimize(data[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Blowfish_OpenSSL(benchmark::State& state) {
    auto data = randomBytes(static_cast<size_t>(state.range(0)), 2);
    BF_KEY key;
    BF_set_key(&key, 16, kKey);
    for (auto _ : state) {
        // BF_ecb_encrypt handles a single 8-byte block, so the loop walks the buffer: 4096 bytes
        // take 512 calls, the last at offset 4088. The bound would leave a tail shorter than 8
        // bytes untouched.
        for (size_t off = 0; off + 8 <= data.size(); off += 8)
            BF_ecb_encrypt(data.data() + off, data.data() + off, &key, BF_ENCRYPT);
        benchmark::DoNotOptimize(data[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_BlowfishKeySchedule_Game(benchmark::State& state) {
    BLOWFISH_CTX ctx;
    for (auto _ : state) {
        Blowfish_Init(&ctx, kKey, 16);
        benchmark::DoNotOptimize(ctx.P[0]);
    }
}

// Blowfish's schedule fills 18 P words and 4 x 256 S words two at a time, which takes 521 block
// encryptions, about the work of encrypting 4 KB. That is why it is measured apart from the bulk
// encryption.
void BM_BlowfishKeySchedule_OpenSSL(benchmark::State& state) {
    BF_KEY key;
    for (auto _ : state) {
        BF_set_key(&key, 16, kKey);
        benchmark::DoNotOptimize(key.P[0]);
    }
}

// Ours and OpenSSL's in turn; "ratio" is ours over OpenSSL's time.
template <class Ours, class Peer>
void alternate(benchmark::State& state, Ours&& ours, Peer&& peer) {
    // The bench:: prefix is needed: a bare call would find this wrapper, which returns nothing.
    // The inner call runs the whole timing loop first, so the iteration count is final when the
    // report divides by it.
    bench::reportAlternate(state, bench::alternate(state, ours, peer), "openssl", "us");
}

void BM_MD5VsOpenSSL(benchmark::State& state) {
    auto data = randomBytes(static_cast<size_t>(state.range(0)), 1);
    CMD5_Manager md5;
    unsigned char digest[16];
    auto ours = [&] {
        md5.MD5Init(0);
        md5.MD5Update(data.data(), static_cast<unsigned>(data.size()));
        md5.MD5Final();
        benchmark::DoNotOptimize(md5.GetDigest()[0]);
    };
    auto peer = [&] {
        MD5_CTX ctx;
        MD5_Init(&ctx);
        MD5_Update(&ctx, data.data(), data.size());
        MD5_Final(digest, &ctx);
        benchmark::DoNotOptimize(digest[0]);
    };
    // One untimed call of each side fills both digests for the check. A mismatch ends the
    // benchmark before its loop, so no ratio is reported for two sides that compute different
    // things.
    ours();
    peer();
    if (std::memcmp(md5.GetDigest(), digest, 16) != 0) {
        state.SkipWithError("the two digests differ");
        return;
    }
    alternate(state, ours, peer);
}

void BM_BlowfishVsOpenSSL(benchmark::State& state) {
    // Both sides encrypt in place, so each needs its own buffer. They start from equal copies.
    auto mine = randomBytes(static_cast<size_t>(state.range(0)), 2), theirs = mine;
    BLOWFISH_CTX ctx;
    Blowfish_Init(&ctx, kKey, 16);
    BF_KEY key;
    BF_set_key(&key, 16, kKey);
    alternate(
        state,
        [&] {
            BF_EncryptBlocks(&ctx, mine.data(), mine.size());
            benchmark::DoNotOptimize(mine[0]);
        },
        [&] {
            for (size_t off = 0; off + 8 <= theirs.size(); off += 8)
                BF_ecb_encrypt(theirs.data() + off, theirs.data() + off, &key, BF_ENCRYPT);
            benchmark::DoNotOptimize(theirs[0]);
        });
}

void BM_BlowfishKeyScheduleVsOpenSSL(benchmark::State& state) {
    BLOWFISH_CTX ctx;
    BF_KEY key;
    alternate(
        state,
        [&] {
            Blowfish_Init(&ctx, kKey, 16);
            benchmark::DoNotOptimize(ctx.P[0]);
        },
        [&] {
            BF_set_key(&key, 16, kKey);
            benchmark::DoNotOptimize(key.P[0]);
        });
}

// A player-record image: 35,121 bytes, mostly zero, with a header, names and counters scattered
// through it.
std::vector<unsigned char> playerRecordImage() {
    // The 160-byte header is followed by 22-byte runs at 200, 900 and so on up to 34,500: 50 runs,
    // 1,100 bytes. At least 33,861 of the 35,121 bytes therefore stay zero, and about one in seven
    // bytes of a run is zeroed as well.
    std::vector<unsigned char> image(35121, 0);
    std::mt19937 rng(4);
    for (size_t i = 0; i < 160; ++i) image[i] = static_cast<unsigned char>(rng());
    for (size_t at = 200; at + 40 < image.size(); at += 700)
        for (size_t k = 0; k < 22; ++k) image[at + k] = static_cast<unsigned char>(rng() % 7 ? rng() : 0);
    return image;
}

void BM_PileUpScramble_PlayerRecord(benchmark::State& state) {
    const auto image = playerRecordImage();
    std::vector<unsigned char> work(image.size());
    CommonDOVLib lib;
    lib.InitRand(1);
    for (auto _ : state) {
        // The scrambler works in place, so the plain image is restored each time; otherwise the
        // second iteration would scramble its own output instead of a mostly zero record. The copy
        // is part of the measured time.
        std::memcpy(work.data(), image.data(), image.size());
        // The first 7 bytes are left out, so 35,114 bytes are scrambled, while the throughput
        // below counts the whole image.
        lib.ExtraPileUpEncrypt(static_cast<unsigned>(work.size() - 7), reinterpret_cast<char*>(work.data() + 7),
                               program_constants::kSaveRecordScrambleKey);
        benchmark::DoNotOptimize(work[100]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

void BM_PileUpUnscramble_PlayerRecord(benchmark::State& state) {
    auto scrambled = playerRecordImage();
    CommonDOVLib lib;
    lib.InitRand(1);
    // Scrambled once outside the timing. The offset of 7, the length and the key have to match
    // those of the decrypt call in the loop, which works on a fresh copy because it overwrites its
    // input.
    lib.ExtraPileUpEncrypt(static_cast<unsigned>(scrambled.size() - 7), reinterpret_cast<char*>(scrambled.data() + 7),
                           program_constants::kSaveRecordScrambleKey);
    std::vector<unsigned char> work(scrambled.size());
    for (auto _ : state) {
        std::memcpy(work.data(), scrambled.data(), scrambled.size());
        lib.ExtraPileUpDecrypt(static_cast<unsigned>(work.size() - 7), reinterpret_cast<char*>(work.data() + 7),
                               program_constants::kSaveRecordScrambleKey);
        benchmark::DoNotOptimize(work[100]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scrambled.size()));
}

// What the filler would cost with a 256-output skip per filler byte instead of a quarter draw:
// the same number of filler bytes as the image above, each from Rand(256).
void BM_PileUpFiller_Rand256PerByte(benchmark::State& state) {
    const auto image = playerRecordImage();
    size_t zeros = 0;
    // The comparison yields 0 or 1, so this counts the zero bytes of the whole image, the number
    // of draws made per iteration below.
    for (unsigned char c : image) zeros += c == 0;
    RandMisc gen;
    gen.NewSeed(1);
    for (auto _ : state) {
        uint32_t x = 0;
        // Folding every draw into x makes each result count, so the compiler cannot drop the
        // calls.
        for (size_t i = 0; i < zeros; ++i) x ^= gen.Rand(256);
        benchmark::DoNotOptimize(x);
    }
    // Dividing the time per iteration by this counter gives the cost of one filler byte.
    state.counters["filler_bytes"] = double(zeros);
}

}  // namespace

BENCHMARK(BM_MD5_Game)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_MD5_OpenSSL)->Arg(64)->Arg(4096)->Arg(1 << 20);
// Blowfish sizes should stay multiples of 8: the OpenSSL loop skips a partial block, yet the
// throughput is computed from the full size.
BENCHMARK(BM_Blowfish_Game)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Blowfish_OpenSSL)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_BlowfishKeySchedule_Game);
BENCHMARK(BM_BlowfishKeySchedule_OpenSSL);
BENCHMARK(BM_MD5VsOpenSSL)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_BlowfishVsOpenSSL)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_BlowfishKeyScheduleVsOpenSSL);
BENCHMARK(BM_PileUpScramble_PlayerRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PileUpUnscramble_PlayerRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PileUpFiller_Rand256PerByte)->Unit(benchmark::kMicrosecond);
