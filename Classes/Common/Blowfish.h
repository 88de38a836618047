#pragma once
// Blowfish block cipher: the reference key schedule (start tables from the digits of pi, key
// bytes cycled into the P-array as big-endian words, then the chain of encryptions of a zero
// block) and 16-round encryption of one 64-bit block given as two 32-bit halves.
#include <cstddef>
#include <cstdint>

struct BLOWFISH_CTX {
    uint32_t P[18];
    uint32_t S[4][256];
};

namespace blowfish_tables {
extern const uint32_t kInitP[18];
extern const uint32_t kInitS[4][256];
}  // namespace blowfish_tables

// A key of length 0 (or a null key) leaves the P-array as the start table, which is the same
// schedule as a key of zero bytes; the cycle through the key never divides by its length then.
void Blowfish_Init(BLOWFISH_CTX* ctx, const unsigned char* key, int keyLength);
void Blowfish_Encrypt(const BLOWFISH_CTX* ctx, uint32_t* left, uint32_t* right);
void Blowfish_Decrypt(const BLOWFISH_CTX* ctx, uint32_t* left, uint32_t* right);

// Reverses the byte order of each 4-byte half of an 8-byte block.
void BF_SwapLongOrder(unsigned char block[8]);

// ECB in place over the first length / 8 whole blocks (halves read and written big-endian). A tail
// of fewer than 8 bytes stays as it was; nothing happens when length < 8.
void BF_En_Str(unsigned char* data, int length, const unsigned char* key, int keyLength);
void BF_De_Str(unsigned char* data, int length, const unsigned char* key, int keyLength);

// The same ECB passes with an expanded key and a size_t length.
void BF_EncryptBlocks(const BLOWFISH_CTX* ctx, unsigned char* data, size_t length);
void BF_DecryptBlocks(const BLOWFISH_CTX* ctx, unsigned char* data, size_t length);
