// Damaged save and cache bytes through the unscramblers and hex readers: nothing may read or write
// outside the data, and scrambling then unscrambling must give the data back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Common/AesEncryptor.h"
#include "Common/CommonDOVLib.h"

namespace {

// std::abort stops the run even in builds where NDEBUG removes assert.
void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

// Byte 0 picks the case by mode % 6, bytes 1 to 4 become the key in host byte order, and the rest
// is copied into body. The copy is needed because the calls work in place and the fuzzer's input
// must stay unchanged. Exactly five bytes of input give an empty body, so each case has to cope
// with n == 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    static CommonDOVLib lib;
    const uint8_t mode = data[0];
    uint32_t key;
    std::memcpy(&key, data + 1, 4);
    std::vector<unsigned char> body(data + 5, data + size);
    const size_t n = body.size();
    char* chars = reinterpret_cast<char*>(body.data());

    switch (mode % 6) {
        case 0:  // a damaged pile-up span
            // These bytes never went through the encryptor, so there is no expected result to
            // compare.
            lib.ExtraPileUpDecrypt(static_cast<unsigned>(n), chars, key);
            break;
        case 1: {  // pile-up round trip
            std::vector<unsigned char> original = body;
            lib.ExtraPileUpEncrypt(static_cast<unsigned>(n), chars, key);
            lib.ExtraPileUpDecrypt(static_cast<unsigned>(n), chars, key);
            // The first two bytes hold the scramble's chain head, so their old values are not
            // expected back. Testing n < 2 first keeps n - 2 from wrapping.
            require(n < 2 || std::memcmp(body.data() + 2, original.data() + 2, n - 2) == 0);
            break;
        }
        case 2: {  // cache scrambler round trip and a damaged cache span
            unsigned char k[16];
            // Repeats the four key bytes, each XORed with its index: key 0x04030201 gives 01, 03,
            // 01, 07, then 05.
            for (int i = 0; i < 16; ++i)
                k[i] = static_cast<unsigned char>(key >> (8 * (i % 4))) ^ static_cast<unsigned char>(i);
            std::vector<unsigned char> original = body;
            bool whole = (mode & 0x10) != 0;
            lib.MD5XORBigEncrypt(body.data(), n, k, 200, whole);
            lib.MD5XORBigDecrypt(body.data(), n, k, 200, whole);
            require(body == original);
            // Decrypts bytes that are already plain, with a number from 0 to 999 in place of 200,
            // so only memory access is tested.
            lib.MD5XORBigDecrypt(body.data(), n, k, key % 1000, whole);
            break;
        }
        case 3: {  // pile-up with exchanges
            std::vector<unsigned char> original = body;
            // Keeps the top 12 bits, 0 to 4095; both calls must get the same limit.
            unsigned long limit = key >> 20;
            lib.ExtraPileUpExEncrypt(n, chars, key, limit);
            lib.ExtraPileUpExDecrypt(n, chars, key, limit);
            require(n < 2 || std::memcmp(body.data() + 2, original.data() + 2, n - 2) == 0);
            break;
        }
        case 4: {  // hexadecimal text
            std::string text(chars, n);
            // The extra byte keeps the buffer non-empty when n is 0 or 1.
            std::vector<unsigned char> bytes(n / 2 + 1);
            lib.StringToBinary(text.c_str(), bytes.data(), static_cast<int>(n / 2 + 1));
            unsigned char aesKey[16] = {static_cast<unsigned char>(key)};
            AesEncryptor enc(aesKey);
            std::string back = enc.DecryptString(text);
            // Two hexadecimal digits make one byte, so five characters may yield at most two.
            require(back.size() <= n / 2);
            break;
        }
        default: {  // check values with any offsets
            unsigned from = key & 0xFFFF, at = key >> 16;
            lib.CheckCRCFull(body.data(), static_cast<unsigned>(n), from, at);
            lib.CheckCRCOneSign(body.data(), static_cast<unsigned>(n), from, at);
            // The remainder still allows offsets just past the end: with n = 10, at reaches 17
            // here. Adding 8 also avoids dividing by zero for an empty body.
            lib.SetCRCFull(body.data(), static_cast<unsigned>(n), from, at % (n + 8));
            lib.SetCRCOneSign(body.data(), static_cast<unsigned>(n), from, at % (n + 2));
            lib.CalcCRCFull(body.data(), static_cast<unsigned>(n), from % (n + 3));
            break;
        }
    }
    return 0;
}
