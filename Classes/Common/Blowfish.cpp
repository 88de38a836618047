/*
 * Encrypts and decrypts 8-byte blocks with a key-dependent context. Blowfish_Init must fill the
 * context before the block functions read it, and they leave it unchanged. The buffer functions
 * turn each block into two big-endian halves, run the cipher and write them back, which makes the
 * result independent of the processor's byte order.
 */
#include "Common/Blowfish.h"

#include <cstring>

namespace {

inline uint32_t roundF(const BLOWFISH_CTX* ctx, uint32_t x) {
    return ((ctx->S[0][x >> 24] + ctx->S[1][(x >> 16) & 0xFF]) ^ ctx->S[2][(x >> 8) & 0xFF]) + ctx->S[3][x & 0xFF];
}

inline uint32_t loadBE(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void storeBE(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

}  // namespace

void Blowfish_Encrypt(const BLOWFISH_CTX* ctx, uint32_t* left, uint32_t* right) {
    uint32_t l = *left, r = *right;
    // Each pass does two rounds with the halves in exchanged roles, which saves a swap per round.
    // That is why the results are stored crosswise at the end.
    for (int i = 0; i < 16; i += 2) {
        l ^= ctx->P[i];
        r ^= roundF(ctx, l);
        r ^= ctx->P[i + 1];
        l ^= roundF(ctx, r);
    }
    l ^= ctx->P[16];
    r ^= ctx->P[17];
    *left = r;
    *right = l;
}

void Blowfish_Decrypt(const BLOWFISH_CTX* ctx, uint32_t* left, uint32_t* right) {
    uint32_t l = *left, r = *right;
    // The same network with the P-array read from 17 down to 0, which undoes encryption.
    for (int i = 17; i > 1; i -= 2) {
        l ^= ctx->P[i];
        r ^= roundF(ctx, l);
        r ^= ctx->P[i - 1];
        l ^= roundF(ctx, r);
    }
    l ^= ctx->P[1];
    r ^= ctx->P[0];
    *left = r;
    *right = l;
}

void Blowfish_Init(BLOWFISH_CTX* ctx, const unsigned char* key, int keyLength) {
    std::memcpy(ctx->S, blowfish_tables::kInitS, sizeof ctx->S);
    std::memcpy(ctx->P, blowfish_tables::kInitP, sizeof ctx->P);
    if (key != nullptr && keyLength > 0) {
        int j = 0;
        for (int i = 0; i < 18; ++i) {
            uint32_t data = 0;
            for (int k = 0; k < 4; ++k) {
                // The key repeats until all 18 words are filled: bytes 1, 2, 3 give 0x01020301,
                // then 0x02030102. Bytes past the 72nd have no effect.
                data = (data << 8) | key[j];
                if (++j >= keyLength) j = 0;
            }
            ctx->P[i] ^= data;
        }
    }
    // l and r carry on from the P-array into the S-boxes and must not be reset. Each encryption
    // already uses the entries replaced before it, so the order of these loops is part of the
    // cipher.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        Blowfish_Encrypt(ctx, &l, &r);
        ctx->P[i] = l;
        ctx->P[i + 1] = r;
    }
    for (int s = 0; s < 4; ++s) {
        for (int k = 0; k < 256; k += 2) {
            Blowfish_Encrypt(ctx, &l, &r);
            ctx->S[s][k] = l;
            ctx->S[s][k + 1] = r;
        }
    }
}

void BF_SwapLongOrder(unsigned char block[8]) {
    for (int h = 0; h < 8; h += 4) {
        unsigned char t0 = block[h], t1 = block[h + 1];
        block[h] = block[h + 3];
        block[h + 1] = block[h + 2];
        block[h + 2] = t1;
        block[h + 3] = t0;
    }
}

void BF_EncryptBlocks(const BLOWFISH_CTX* ctx, unsigned char* data, size_t length) {
    for (size_t blocks = length / 8; blocks > 0; --blocks, data += 8) {
        uint32_t l = loadBE(data), r = loadBE(data + 4);
        Blowfish_Encrypt(ctx, &l, &r);
        storeBE(data, l);
        storeBE(data + 4, r);
    }
}

void BF_DecryptBlocks(const BLOWFISH_CTX* ctx, unsigned char* data, size_t length) {
    for (size_t blocks = length / 8; blocks > 0; --blocks, data += 8) {
        uint32_t l = loadBE(data), r = loadBE(data + 4);
        Blowfish_Decrypt(ctx, &l, &r);
        storeBE(data, l);
        storeBE(data + 4, r);
    }
}

void BF_En_Str(unsigned char* data, int length, const unsigned char* key, int keyLength) {
    // Also stops a negative length before the cast to size_t would make it huge.
    if (data == nullptr || length < 8) return;
    BLOWFISH_CTX ctx;
    // The key is expanded on every call, at 521 block encryptions; for many buffers under one key,
    // keep a context and use BF_EncryptBlocks.
    Blowfish_Init(&ctx, key, keyLength);
    BF_EncryptBlocks(&ctx, data, static_cast<size_t>(length));
}

void BF_De_Str(unsigned char* data, int length, const unsigned char* key, int keyLength) {
    if (data == nullptr || length < 8) return;
    BLOWFISH_CTX ctx;
    Blowfish_Init(&ctx, key, keyLength);
    BF_DecryptBlocks(&ctx, data, static_cast<size_t>(length));
}
