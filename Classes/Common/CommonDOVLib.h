#pragma once
// Byte-level services shared by the long-lived objects that inherit them: little-endian readers,
// the two check values, the program's own scramblers for save and cache files, hexadecimal text
// and a private random generator (created on first need, seeded from the clock).
//
// The scramblers only hide file contents from casual reading; every Decrypt undoes its Encrypt for
// the same length and key. All functions stay inside the lengths they are given.
#include <cstdint>

class RandMisc;

class CommonDOVLib {
public:
    CommonDOVLib();
    virtual ~CommonDOVLib();
    CommonDOVLib(const CommonDOVLib&) = delete;
    CommonDOVLib& operator=(const CommonDOVLib&) = delete;

    // Little-endian readers; no alignment needed.
    virtual unsigned read_long_r(const unsigned char* p);
    virtual unsigned read_3byte_r(const unsigned char* p);
    virtual unsigned read_word_r(const unsigned char* p);
    virtual unsigned read_long_r(const char* p);
    virtual unsigned read_3byte_r(const char* p);
    virtual unsigned read_word_r(const char* p);

    // One-sign check byte over bytes [from, length); its low byte is the check byte. Set stores it
    // at `at` and Check compares it there; both do nothing (Check: false) when `at` is outside the
    // buffer.
    virtual unsigned CalcCRCOneSign(const unsigned char* data, unsigned length, unsigned from);
    virtual void SetCRCOneSign(unsigned char* data, unsigned length, unsigned from, unsigned at);
    virtual bool CheckCRCOneSign(const unsigned char* data, unsigned length, unsigned from, unsigned at);

    // Full 32-bit check value over bytes [from, length), stored little-endian at `at`. Set does
    // nothing and Check gives false when the four bytes at `at` do not fit in the buffer. A buffer
    // shorter than five bytes is summed byte by byte.
    virtual unsigned CalcCRCFull(const unsigned char* data, unsigned length, unsigned from);
    virtual void SetCRCFull(unsigned char* data, unsigned length, unsigned from, unsigned at);
    virtual bool CheckCRCFull(const unsigned char* data, unsigned length, unsigned from, unsigned at);

    // Word scrambler over the length / 4 whole words of text: rotate by shift and mask (Encrypt),
    // mask and rotate back (Decrypt). The bytes after the last whole word stay.
    virtual void StringConvertEncrypt(char* text, unsigned char length, char shift);
    virtual void StringConvertDecrypt(char* text, unsigned char length, char shift);

    // The 32-digit name text of a digest (folded first); valid until the next call on this object.
    virtual const char* MD5StringInstead(const unsigned char digest[16]);

    // Run-length pile-up scrambler. Bytes 0 and 1 are overwritten by the chain head; callers
    // reserve them. Key 0 means the program's default key.
    virtual void ExtraPileUpEncrypt(unsigned length, char* data, unsigned key);
    virtual void ExtraPileUpDecrypt(unsigned length, char* data, unsigned key);
    virtual void ExtraPileUpExEncrypt(unsigned long length, char* data, unsigned long key, unsigned long limit);
    virtual void ExtraPileUpExDecrypt(unsigned long length, char* data, unsigned long key, unsigned long limit);

    // XOR chain behind a random first byte (which replaces the caller's byte 0).
    virtual void ExtraXORRndEncrypt(unsigned char* data, unsigned long length);
    virtual void ExtraXORRndDecrypt(unsigned char* data, unsigned long length);

    // Exchanges, block XOR and Blowfish under a 16-byte key (cache files).
    virtual void MD5XORBigEncrypt(unsigned char* data, unsigned long length, unsigned char key[16],
                                  unsigned long groups, bool whole);
    virtual void MD5XORBigDecrypt(unsigned char* data, unsigned long length, unsigned char key[16],
                                  unsigned long groups, bool whole);

    // XOR of every byte whose file offset is a multiple of interval; its own inverse, and any
    // piece of a file can be processed alone. An interval of 0 changes nothing.
    virtual void ExtraInterCrossXORCrypt1024(unsigned char* data, unsigned long fileOffset, unsigned long length,
                                             const unsigned char key[16], unsigned long interval);

    virtual void FastCopyToWC(void* to, void* from, unsigned long count);
    // Two hexadecimal digits per byte; false when any digit is not one (that byte is then 0).
    virtual bool StringToBinary(const char* hex, unsigned char* bytes, int count);
    // Two upper-case digits per byte, high nibble first; no terminator.
    virtual void BinaryToString(const unsigned char* bytes, char* hex, int count);

    uint32_t Rand(unsigned n);
    void InitRand(unsigned seed);
    // Up to 16 random bytes chosen by the four pattern bytes; copies at most maxCount of them
    // (0 copies nothing) and returns the number copied.
    unsigned RandEx(unsigned pattern, unsigned char* out, unsigned char maxCount);
    static unsigned long ExtraPileUpAutoFitScale(unsigned long length, unsigned long limit);
    static void ExtraPileUpSetMask(unsigned char offsets[4], unsigned long stride);

protected:
    RandMisc* generator();

    RandMisc* randomGenerator = nullptr;
    char digestText[33] = {};
};
