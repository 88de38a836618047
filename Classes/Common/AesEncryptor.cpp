/*
 * Encrypts and decrypts 16-byte blocks and wraps this for texts and whole files as hexadecimal.
 * The substitution tables are computed once, on first use, then copied into each AES object before
 * the round keys are derived from them. After construction an AES object only reads its tables and
 * keys, so one AesEncryptor can serve calls in whatever order. A text goes through zero padding,
 * block encryption and hex digits, and comes back through the same steps reversed.
 */
#include "Common/AesEncryptor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// Doubles a in GF(2^8). A bit pushed out at the top is folded back as 0x1B, so 0x57 gives 0xAE,
// while 0xAE gives 0x5C ^ 0x1B = 0x47.
unsigned char xtime(unsigned char a) { return static_cast<unsigned char>((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }

// Shift-and-add product: a is doubled for each bit of b and added by XOR where that bit is set.
// Unlike AES::FFmul it uses all eight bits of b, which the search for inverses needs; 0x53 times
// 0xCA gives 1.
unsigned char gmul(unsigned char a, unsigned char b) {
    unsigned char p = 0;
    while (b) {
        if (b & 1) p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

// The AES S-box: the multiplicative inverse in GF(2^8) followed by the affine map.
struct SboxTables {
    unsigned char forward[256];
    unsigned char inverse[256];
    SboxTables() {
        for (int x = 0; x < 256; ++x) {
            unsigned char inv = 0;
            // Zero has no inverse and keeps inv at 0, so forward[0] becomes 0x63. The others are
            // found by trying each y, which is slow enough to be worth doing just once.
            if (x != 0)
                for (int y = 1; y < 256; ++y)
                    if (gmul(static_cast<unsigned char>(x), static_cast<unsigned char>(y)) == 1) {
                        inv = static_cast<unsigned char>(y);
                        break;
                    }
            unsigned s = inv;
            unsigned r = s;
            // XORs s with itself rotated left by 1 to 4 bits. The mask drops what the shift pushes
            // past eight bits, as s is wider than a byte. For x = 1 this gives 0x1F, and with 0x63
            // the entry is 0x7C.
            for (int k = 1; k <= 4; ++k) r ^= ((s << k) | (s >> (8 - k))) & 0xFF;
            r ^= 0x63;
            forward[x] = static_cast<unsigned char>(r);
        }
        // The forward table is a permutation, so this fills every slot of the inverse.
        for (int x = 0; x < 256; ++x) inverse[forward[x]] = static_cast<unsigned char>(x);
    }
};

// A function-local static is built on the first call, and by one thread only, so an AES object
// created during static initialisation also finds finished tables.
const SboxTables& sboxTables() {
    static const SboxTables tables;
    return tables;
}

void printOpenFailure(const char* message) {
    std::fputs(message, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Opened in text mode, so on Windows a CR LF pair arrives as a single LF. A null path counts as a
// failed open; an empty file succeeds and adds nothing.
bool readWholeText(const char* path, std::string& out) {
    std::FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (f == nullptr) return false;
    char piece[1001];
    size_t got;
    while ((got = std::fread(piece, 1, 1000, f)) > 0) out.append(piece, got);
    std::fclose(f);
    return true;
}

}  // namespace

// ---- AES ----

AES::AES(const unsigned char key[16]) {
    // The tables must be in place before KeyExpansion, which reads Sbox.
    std::memcpy(Sbox, sboxTables().forward, 256);
    std::memcpy(InvSbox, sboxTables().inverse, 256);
    KeyExpansion(key);
}

// bw[i] holds b times 2^i, and the set bits of a choose which to add: FFmul(0x03, 0x57) is 0x57 ^
// 0xAE = 0xF9. Four bits cover the factors used here, the largest being 0x0e.
unsigned char AES::FFmul(unsigned char a, unsigned char b) {
    unsigned char bw[4];
    bw[0] = b;
    for (int i = 1; i < 4; ++i) bw[i] = xtime(bw[i - 1]);
    unsigned char res = 0;
    for (int i = 0; i < 4; ++i)
        if ((a >> i) & 1) res ^= bw[i];
    return res;
}

void AES::KeyExpansion(const unsigned char* key) {
    // Key bytes fill the matrix column by column, so key[4] lands in row 0, column 1. The block
    // functions lay out their state the same way.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) w[0][r][c] = key[r + c * 4];
    unsigned char rc = 1;
    for (int i = 1; i <= 10; ++i) {
        for (int j = 0; j < 4; ++j) {
            unsigned char t[4];
            // Each column builds on the one before it, which for j = 0 is the last column of the
            // previous round. Rounds and columns must therefore be made in ascending order.
            for (int r = 0; r < 4; ++r) t[r] = j ? w[i][r][j - 1] : w[i - 1][r][3];
            if (j == 0) {
                // The rotation overwrites t[0] first, yet t[3] needs its old value.
                unsigned char temp = t[0];
                for (int r = 0; r < 3; ++r) t[r] = Sbox[t[(r + 1) % 4]];
                t[3] = Sbox[temp];
                t[0] ^= rc;
            }
            for (int r = 0; r < 4; ++r) w[i][r][j] = w[i - 1][r][j] ^ t[r];
        }
        // The round constant doubles in the field: 1, 2, 4 up to 0x80 in round 8, then 0x1B and
        // 0x36.
        rc = xtime(rc);
    }
}

void AES::SubBytes(unsigned char s[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) s[r][c] = Sbox[s[r][c]];
}

void AES::InvSubBytes(unsigned char s[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) s[r][c] = InvSbox[s[r][c]];
}

// Rotates row r left by r places, so row 1 turns a b c d into b c d a. The copy in t keeps values
// that would be overwritten before they are read.
void AES::ShiftRows(unsigned char s[4][4]) {
    unsigned char t[4];
    for (int r = 1; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) t[c] = s[r][(c + r) % 4];
        for (int c = 0; c < 4; ++c) s[r][c] = t[c];
    }
}

void AES::InvShiftRows(unsigned char s[4][4]) {
    unsigned char t[4];
    for (int r = 1; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) t[(c + r) % 4] = s[r][c];
        for (int c = 0; c < 4; ++c) s[r][c] = t[c];
    }
}

void AES::MixColumns(unsigned char s[4][4]) {
    unsigned char t[4];
    for (int c = 0; c < 4; ++c) {
        // Each new byte depends on all four old ones, so the column is copied first. A column 01
        // 00 00 00 becomes 02 01 01 03.
        for (int r = 0; r < 4; ++r) t[r] = s[r][c];
        for (int r = 0; r < 4; ++r)
            s[r][c] = FFmul(0x02, t[r]) ^ FFmul(0x03, t[(r + 1) % 4]) ^ t[(r + 2) % 4] ^ t[(r + 3) % 4];
    }
}

void AES::InvMixColumns(unsigned char s[4][4]) {
    unsigned char t[4];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) t[r] = s[r][c];
        for (int r = 0; r < 4; ++r)
            s[r][c] = FFmul(0x0e, t[r]) ^ FFmul(0x0b, t[(r + 1) % 4]) ^ FFmul(0x0d, t[(r + 2) % 4]) ^
                      FFmul(0x09, t[(r + 3) % 4]);
    }
}

void AES::AddRoundKey(unsigned char s[4][4], const unsigned char k[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) s[r][c] ^= k[r][c];
}

unsigned char* AES::Cipher(unsigned char* block) {
    unsigned char s[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) s[r][c] = block[r + c * 4];
    AddRoundKey(s, w[0]);
    for (int i = 1; i <= 10; ++i) {
        SubBytes(s);
        ShiftRows(s);
        // The last round has no MixColumns; InvCipher relies on this by starting without its
        // inverse.
        if (i != 10) MixColumns(s);
        AddRoundKey(s, w[i]);
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) block[r + c * 4] = s[r][c];
    return block;
}

unsigned char* AES::InvCipher(unsigned char* block) {
    unsigned char s[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) s[r][c] = block[r + c * 4];
    AddRoundKey(s, w[10]);
    // Each pass undoes the shift and substitution of round i + 1, then the key and column mix of
    // round i. The key comes off before InvMixColumns because encryption added it after mixing.
    // For i = 0 there is no mix to undo.
    for (int i = 9; i >= 0; --i) {
        InvShiftRows(s);
        InvSubBytes(s);
        AddRoundKey(s, w[i]);
        if (i) InvMixColumns(s);
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) block[r + c * 4] = s[r][c];
    return block;
}

void* AES::Cipher(void* data, int length) {
    auto* p = static_cast<unsigned char*>(data);
    for (int i = 0; p != nullptr && i + 16 <= length; i += 16) Cipher(p + i);
    return data;
}

void* AES::InvCipher(void* data, int length) {
    auto* p = static_cast<unsigned char*>(data);
    for (int i = 0; p != nullptr && i + 16 <= length; i += 16) InvCipher(p + i);
    return data;
}

// ---- AesEncryptor ----

AesEncryptor::AesEncryptor(const unsigned char key[16]) : aes(new AES(key)) {}

AesEncryptor::~AesEncryptor() { delete aes; }

int AesEncryptor::Char2Int(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AesEncryptor::Byte2Hex(const unsigned char* bytes, int count, char* text) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
}

// A bad digit counts as 0 and the loop goes on, so every pair still yields a byte: "4G" writes
// 0x40 and returns false. An odd last character is ignored.
bool AesEncryptor::Hex2Byte(const char* text, int length, unsigned char* bytes) {
    bool ok = true;
    for (int i = 0; i + 1 < length; i += 2) {
        int hi = Char2Int(text[i]), lo = Char2Int(text[i + 1]);
        if (hi < 0 || lo < 0) {
            ok = false;
            hi = hi < 0 ? 0 : hi;
            lo = lo < 0 ? 0 : lo;
        }
        bytes[i / 2] = static_cast<unsigned char>((hi << 4) | lo);
    }
    return ok;
}

std::string AesEncryptor::EncryptString(std::string plain) {
    // Always leaves at least one zero byte after the text, which DecryptString takes as its end: 5
    // characters use 16 bytes, and 16 characters use 32.
    size_t size = (plain.size() / 16) * 16 + 16;
    std::vector<unsigned char> buf(size, 0);
    std::copy(plain.begin(), plain.end(), buf.begin());
    for (size_t i = 0; i < size; i += 16) aes->Cipher(buf.data() + i);
    std::string hex(size * 2, '\0');
    Byte2Hex(buf.data(), static_cast<int>(size), hex.data());
    return hex;
}

std::string AesEncryptor::DecryptString(std::string hex) {
    // Rounding down drops one odd trailing character, such as a newline after the digits.
    size_t count = hex.size() / 2;
    std::vector<unsigned char> buf(count, 0);
    if (count > 0 && !Hex2Byte(hex.data(), static_cast<int>(count * 2), buf.data())) return std::string();
    for (size_t i = 0; i + 16 <= count; i += 16) aes->InvCipher(buf.data() + i);
    size_t end = 0;
    while (end < count && buf[end] != 0) ++end;
    return std::string(reinterpret_cast<const char*>(buf.data()), end);
}

// The input is read and closed before the output is truncated, so a missing input leaves the
// output file alone and both paths may name the same file.
void AesEncryptor::EncryptTxtFile(const char* inPath, const char* outPath) {
    std::string text;
    if (!readWholeText(inPath, text)) {
        printOpenFailure("AesEncryptor::EncryptTxtFile() - Open input file failed!");
        return;
    }
    std::ofstream out(outPath ? outPath : "", std::ios::binary | std::ios::trunc);
    if (!out) {
        printOpenFailure("AesEncryptor::EncryptTxtFile() - Open output file failed!");
        return;
    }
    out << EncryptString(text);
}

void AesEncryptor::DecryptTxtFile(const char* inPath, const char* outPath) {
    std::string text;
    if (!readWholeText(inPath, text)) {
        printOpenFailure("AesEncryptor::DecryptTxtFile() - Open input file failed!");
        return;
    }
    std::ofstream out(outPath ? outPath : "", std::ios::binary | std::ios::trunc);
    if (!out) {
        printOpenFailure("AesEncryptor::DecryptTxtFile() - Open output file failed!");
        return;
    }
    // Text that fails hex decoding leaves an empty output file, since it was already truncated.
    out << DecryptString(text);
}
