/*
 * Checks helpers of the Common library against known vectors, OpenSSL or the standard maths
 * functions, and by round trips. The AES block class comes first; AesEncryptor adds hexadecimal
 * text and file handling, so its tests compare files with the string form and build one input from
 * the raw cipher. Base64, the table sine, the bit position function and the platform hooks are
 * tested on their own.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <unistd.h>

#include "Common/AesEncryptor.h"
#include "Common/Base64.h"
#include "Common/FastMath.h"
#include "Common/PlatHooks.h"

namespace {

std::vector<unsigned char> unhex(const std::string& h) {
    std::vector<unsigned char> b(h.size() / 2);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(std::stoi(h.substr(2 * i, 2), nullptr, 16));
    return b;
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(Aes, FipsVectors) {
    struct Vector {
        const char *key, *plain, *cipher;
    };
    const Vector vectors[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    };
    for (const Vector& v : vectors) {
        std::vector<unsigned char> key = unhex(v.key), block = unhex(v.plain);
        AES aes(key.data());
        aes.Cipher(block.data());
        EXPECT_EQ(block, unhex(v.cipher));
        aes.InvCipher(block.data());
        EXPECT_EQ(block, unhex(v.plain));
    }
}

TEST(Aes, RandomBlocksMatchOpenSsl) {
    std::mt19937 rng(21);
    for (int round = 0; round < 20; ++round) {
        unsigned char key[16];
        for (auto& b : key) b = static_cast<unsigned char>(rng());
        // The spare 16 bytes are there because EVP_EncryptUpdate may write up to a block less one
        // byte beyond its input length; the vector is cut to 64 before the comparison.
        std::vector<unsigned char> data(64), theirs(64 + 16);
        for (auto& b : data) b = static_cast<unsigned char>(rng());
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr);
        // Padding is off and 64 is a multiple of 16, so the update call yields the whole
        // ciphertext and no final call is needed.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int outLen = 0;
        EVP_EncryptUpdate(ctx, theirs.data(), &outLen, data.data(), 64);
        EVP_CIPHER_CTX_free(ctx);
        theirs.resize(64);
        AES aes(key);
        std::vector<unsigned char> ours = data;
        aes.Cipher(ours.data(), 64);
        EXPECT_EQ(ours, theirs);
        aes.InvCipher(ours.data(), 64);
        EXPECT_EQ(ours, data);
    }
    // Multiplication in the AES field: 0x87 doubled is 0x10E, which reduced by 0x11B gives 0x15.
    EXPECT_EQ(AES::FFmul(0x02, 0x87), 0x15);
    EXPECT_EQ(AES::FFmul(0x0e, 0x01), 0x0e);
}

TEST(AesEncryptor, StringsRoundTrip) {
    const unsigned char key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    AesEncryptor enc(key);
    for (const std::string& text :
         std::vector<std::string>{"", "a", "0123456789abcdef", "seventeen chars!!", std::string(100, 'x')}) {
        std::string hex = enc.EncryptString(text);
        // One block more than the text fills completely, at 32 digits each: 0 characters give 32
        // digits, 16 give 64, 17 also 64 and 100 give 224.
        EXPECT_EQ(hex.size(), (text.size() / 16 + 1) * 32) << text;
        for (char c : hex) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        EXPECT_EQ(enc.DecryptString(hex), text);
    }
    std::string lower = enc.EncryptString("lower case digits");
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(enc.DecryptString(lower), "lower case digits");
}

TEST(AesEncryptor, DecryptStringOfDamagedText) {
    const unsigned char key[16] = {};
    AesEncryptor enc(key);
    // No zero byte anywhere: the whole decrypted buffer, and nothing past it.
    AES aes(key);
    unsigned char block[16];
    for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>('A' + i);
    aes.Cipher(block);
    char hex[33];
    AesEncryptor::Byte2Hex(block, 16, hex);
    // This block was made with the cipher alone, without the ending that EncryptString adds. The
    // explicit length of 32 makes the text independent of a terminator from Byte2Hex.
    EXPECT_EQ(enc.DecryptString(std::string(hex, 32)), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(enc.DecryptString("zz"), "");
    EXPECT_EQ(enc.DecryptString(""), "");
    EXPECT_EQ(AesEncryptor::Char2Int('f'), 15);
    EXPECT_EQ(AesEncryptor::Char2Int('G'), -1);
}

TEST(AesEncryptor, TextFiles) {
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time in separate folders.
    fs::path dir = fs::temp_directory_path() / ("aes_files_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const unsigned char key[16] = {1};
    AesEncryptor enc(key);
    std::string text(2500, 'q');
    text += "\nlast line";
    std::ofstream(dir / "plain.txt", std::ios::binary) << text;
    std::ofstream(dir / "out.txt", std::ios::binary) << "old content that is longer than nothing";
    enc.EncryptTxtFile((dir / "plain.txt").c_str(), (dir / "enc.txt").c_str());
    // The file is treated as one text, newline included: 2510 characters make 157 blocks or 5024
    // digits.
    EXPECT_EQ(readFile(dir / "enc.txt"), enc.EncryptString(text));
    enc.DecryptTxtFile((dir / "enc.txt").c_str(), (dir / "out.txt").c_str());
    EXPECT_EQ(readFile(dir / "out.txt"), text);

    testing::internal::CaptureStdout();
    enc.EncryptTxtFile((dir / "missing.txt").c_str(), (dir / "x.txt").c_str());
    enc.DecryptTxtFile((dir / "enc.txt").c_str(), (dir / "no" / "such" / "dir.txt").c_str());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("AesEncryptor::EncryptTxtFile() - Open input file failed!"), std::string::npos);
    EXPECT_NE(printed.find("AesEncryptor::DecryptTxtFile() - Open output file failed!"), std::string::npos);
    // A missing input must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir / "x.txt"));
    fs::remove_all(dir);
}

TEST(Base64, NoPadding) {
    const unsigned char four[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_EQ(Base64Encode(four, 4), "3q2+7w");
    EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>("Man"), 3), "TWFu");
    EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>("Ma"), 2), "TWE");
    EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>("M"), 1), "TQ");
    EXPECT_EQ(Base64Encode(four, 0), "");
    // These 24 bits split into 62, 63, 62, 63, the two values that map to + and /.
    const unsigned char high[3] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(Base64Encode(high, 3), "+/+/");
}

TEST(FastSin, TableQuadrantsAndBadAngles) {
    const float halfPi = 1.5707964f;
    EXPECT_EQ(FastSin::sinf(0.0f), 0.0f);
    EXPECT_EQ(FastSin::sinf(halfPi), 1.0f);
    EXPECT_EQ(FastSin::sinf(-halfPi), -1.0f);
    for (float a = -20.0f; a < 20.0f; a += 0.37f) {
        EXPECT_NEAR(FastSin::sinf(a), std::sin(a), 0.0045f) << a;
        EXPECT_NEAR(FastSin::cosf(a), std::cos(a), 0.0045f) << a;
    }
    EXPECT_TRUE(std::isnan(FastSin::sinf(NAN)));
    EXPECT_TRUE(std::isnan(FastSin::sinf(INFINITY)));
    EXPECT_TRUE(std::isnan(FastSin::sinf(-INFINITY)));
    // Turned into degrees, 3e38 would be about 1.7e40, beyond the float range, while 1e30 becomes
    // about 5.7e31 and still fits.
    EXPECT_TRUE(std::isnan(FastSin::sinf(3e38f)));
    EXPECT_TRUE(std::isfinite(FastSin::sinf(1e30f)));
    EXPECT_FLOAT_EQ(FastSin::angle_in_360(-90.0f), 270.0f);
    EXPECT_FLOAT_EQ(FastSin::angle_in_360(725.5f), 5.5f);
    // In float arithmetic 360 - 0.000001 rounds to exactly 360, so wrapping by addition alone
    // would miss the upper bound.
    EXPECT_LT(FastSin::angle_in_360(-1e-6f), 360.0f);
    int index = -1, sign = 0;
    FastSin::angle_to_FastSinIndex_sign(200.0f, index, sign);
    // 200 degrees lies 20 past the half turn, where sine is negative; index 80 is those 20 degrees
    // at four entries each. A quarter of a degree is about 0.00436 radians, which fits the
    // tolerance of 0.0045 above.
    EXPECT_EQ(index, 80);
    EXPECT_EQ(sign, -1);
}

TEST(FastConvLog2, Values) {
    // The expected values follow the lowest set bit, not a rounded logarithm: 12 is binary 1100
    // and gives 2, 7 gives 0. 256 has no set bit among the low eight and gives -1; zero and
    // negative input give 65535.
    const std::pair<int, int> cases[] = {{2, 1}, {12, 2}, {128, 7}, {256, -1}, {7, 0}, {0, 65535}, {-4, 65535}, {1, 0}};
    for (auto [value, expected] : cases) EXPECT_EQ(FastConvLog2(value), expected) << value;
}

TEST(PlatHooks, DoNothing) {
    EXPECT_EQ(WinMessagePop(3), 0);
    EXPECT_EQ(WinMessageBox("text"), 0);
    SetMousetrailState(true);
    char from[] = "abc";
    wchar_t to[4] = {L'x'};
    EXPECT_EQ(ConvertChar2Wchar(from, to), 0);
    EXPECT_EQ(to[0], L'x');
}
