#pragma once
// MD5 digest object. With seed 0 it is MD5 as RFC 1321 defines it; a nonzero seed raises each of
// the four start words by seed times a multiplier of the program's own, which gives a different
// (but equally stable) digest family. One object makes one digest at a time:
//   CMD5_Manager md5; md5.MD5Init(seed); md5.MD5Update(p, n); ...; md5.MD5Final();
//   then md5.GetDigest() holds the 16 bytes until the next MD5Init.
#include <cstddef>
#include <cstdint>

struct MD5_CONTEXT {
    uint32_t count[2];  // bit count, low word first
    uint32_t state[4];
    unsigned char buffer[64];
    unsigned char mdDigest[16];
};

class CMD5_Manager {
public:
    CMD5_Manager();
    ~CMD5_Manager();
    CMD5_Manager(const CMD5_Manager&) = delete;
    CMD5_Manager& operator=(const CMD5_Manager&) = delete;

    void MD5Init(unsigned seed = 0);
    void MD5Update(const unsigned char* data, unsigned length);
    void MD5Final();
    static void MD5_Transform(uint32_t state[4], const uint32_t block[16]);

    const unsigned char* GetDigest() const { return mdContext->mdDigest; }

    // One-call form: the digest of data under seed into out[16].
    static void Digest(const void* data, size_t length, unsigned seed, unsigned char out[16]);

    unsigned char mdPadding[64];
    MD5_CONTEXT* mdContext;

private:
    void transformBytes(const unsigned char* block);
};
