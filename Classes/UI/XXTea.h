#pragma once
// XXTEA, the corrected block cipher over 32-bit little-endian words, with a 128-bit key.
//
// The byte forms pad the data with zero bytes to whole words and add one last word holding the
// original length (an empty text still takes one zero word, as the cipher needs two), so that decryption gives back exactly the bytes that went in. They obscure a
// query for the page that reads it; they protect nothing.
#include <cstdint>
#include <string>
#include <vector>

class XXTea {
public:
    XXTea() = delete;

    // In place over n words (n >= 2; fewer words are left alone).
    static void encryptWords(uint32_t* v, size_t n, const uint32_t key[4]);
    static void decryptWords(uint32_t* v, size_t n, const uint32_t key[4]);

    static std::vector<uint8_t> encrypt(const uint8_t* data, size_t size, const uint8_t key[16]);
    // False for data that is not whole words, too short, or whose length word does not fit.
    static bool decrypt(const uint8_t* data, size_t size, const uint8_t key[16], std::vector<uint8_t>& out);

    // A key written as 32 hexadecimal digits; false for anything else.
    static bool keyFromHex(const std::string& hex, uint8_t key[16]);
};
