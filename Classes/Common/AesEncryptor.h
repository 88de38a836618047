#pragma once
// AES-128 (FIPS-197) in ECB mode, and a text encryptor on top of it that turns a text into the
// upper-case hexadecimal form of its encrypted, zero-padded bytes and back.
#include <string>

class AES {
public:
    explicit AES(const unsigned char key[16]);
    virtual ~AES() = default;

    // One 16-byte block in place.
    unsigned char* Cipher(unsigned char* block);
    unsigned char* InvCipher(unsigned char* block);
    // Every whole 16-byte block of the first length bytes, in place; a shorter tail stays.
    void* Cipher(void* data, int length);
    void* InvCipher(void* data, int length);

    // a x b in GF(2^8) modulo the AES polynomial; only the low four bits of a count.
    static unsigned char FFmul(unsigned char a, unsigned char b);

private:
    void KeyExpansion(const unsigned char* key);
    void SubBytes(unsigned char state[4][4]);
    void ShiftRows(unsigned char state[4][4]);
    void MixColumns(unsigned char state[4][4]);
    void InvSubBytes(unsigned char state[4][4]);
    void InvShiftRows(unsigned char state[4][4]);
    void InvMixColumns(unsigned char state[4][4]);
    void AddRoundKey(unsigned char state[4][4], const unsigned char k[4][4]);

    unsigned char Sbox[256];
    unsigned char InvSbox[256];
    unsigned char w[11][4][4];  // round keys, w[round][row][column]
};

class AesEncryptor {
public:
    explicit AesEncryptor(const unsigned char key[16]);
    ~AesEncryptor();
    AesEncryptor(const AesEncryptor&) = delete;
    AesEncryptor& operator=(const AesEncryptor&) = delete;

    // The text in a zeroed buffer of (length / 16 + 1) * 16 bytes, encrypted, as "%02X" per byte.
    std::string EncryptString(std::string plain);
    // The text up to the first zero byte of the decrypted bytes (or all of them when there is no
    // zero). A text with a character that is not a hexadecimal digit gives an empty result.
    std::string DecryptString(std::string hex);

    // The whole input file through EncryptString / DecryptString into the output file (replaced).
    // When a file cannot be opened a message goes to standard output and nothing is written.
    void EncryptTxtFile(const char* inPath, const char* outPath);
    void DecryptTxtFile(const char* inPath, const char* outPath);

    static void Byte2Hex(const unsigned char* bytes, int count, char* text);
    // length / 2 bytes from the digit pairs of text; false when a character is not a digit.
    static bool Hex2Byte(const char* text, int length, unsigned char* bytes);
    static int Char2Int(char c);

private:
    AES* aes;
};
