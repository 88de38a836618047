#pragma once
// The bit-packed achievement blob: a flag stream and a value stream.
//
// Blob layout (little-endian):
//   0      int16 T = 6 + F + V (this word included)
//   2      int16 F, length of the flag stream
//   4      F bytes flag stream
//   4 + F  int16 V, length of the value stream
//   6 + F  V bytes value stream
//
// Every item is either
//   - a value: one flag bit, then the value in the value stream; flag 0 = one byte (the low 8 bits,
//     read back as 0..255), flag 1 = two bytes little-endian (values above 255);
//   - a bit: one flag bit, 1 for a value above 0, nothing in the value stream.
// Flag bits fill each byte from its most significant bit down; the end of writing always appends
// one more byte with the pending bits (possibly none).
//
// Reading is bounded: a read past the end of either stream returns 0 and sets the read fault,
// which the caller checks after each slot.
#include <cstddef>
#include <cstdint>
#include <vector>

class AchieveZip {
public:
    // Largest length a 16-bit length field of the blob can state.
    static constexpr size_t kMaxLength = 32767;
    // Size of the blob head and of the length word in front of the value stream.
    static constexpr size_t kHeadSize = 6;

    AchieveZip();

    // ---- writing ----------------------------------------------------------------------------
    // Appends a value (isValue) or a bit (a value above 0 gives 1).
    void push(int value, bool isValue);
    // Appends the pending flag byte when 8 bits are pending, or always when forced.
    void bitcombine(bool force);
    // The slot marker: bits 1, 1 after a long slot, else bit 0.
    void SegmentSerialize(bool isLong);
    // An empty slot: value 0 and bit 1.
    void SkipSerialize();

    // ---- reading ----------------------------------------------------------------------------
    // The next value (isValue) or bit; 0 with the read fault set when the stream is used up.
    int pop(bool isValue);
    // Whether the next marker matches (1, 1 when long, else 0).
    bool SegmentUnSerialize(bool isLong);
    // Reads over one slot: a value n and a bit; when the bit is 0, n more values. False when the
    // slot is cut short or states a negative count.
    bool SkipUnSerialize();
    // True when the value stream is used up.
    bool UnSerializeOver() const;
    // A read went past the end of a stream since the blob was loaded.
    bool readFault() const { return m_fault; }

    // ---- streams and blob -------------------------------------------------------------------
    // Empties both streams (new 1,024-byte buffers), drops the pending bits and read positions.
    void CleanData();
    // Length T of the blob the streams make, or 0 when a length would not fit its 16-bit field.
    size_t blobLength() const;
    // Writes the blob into out (at least blobLength() bytes). False, writing nothing, when the
    // blob is too long or out is too small.
    bool writeBlob(uint8_t* out, size_t capacity) const;
    // Takes a blob of `size` bytes into the streams and rewinds them. Refused (false, streams
    // unchanged) when the blob is shorter than its head, when a stated length is negative, or when
    // 6 + F + V differs from T or T runs past `size`.
    bool loadBlob(const uint8_t* data, size_t size);
    // T of a blob, or -1 when its stated lengths disagree with each other or with `size`.
    static int checkBlob(const uint8_t* data, size_t size);

    size_t flagLength() const { return m_flags.size(); }
    size_t valueLength() const { return m_values.size(); }
    const std::vector<uint8_t>& flagStream() const { return m_flags; }
    const std::vector<uint8_t>& valueStream() const { return m_values; }

    bool needRebuild() const { return m_rebuild; }
    void setRebuild(bool on) { m_rebuild = on; }

private:
    void pushBit(bool bit);
    bool popBit();

    std::vector<uint8_t> m_flags;
    std::vector<uint8_t> m_values;
    uint8_t m_pending = 0;  // flag bits not yet appended, from the most significant bit down
    int m_pendingCount = 0;
    size_t m_flagReadBit = 0;  // read position in the flag stream, in bits
    size_t m_valueRead = 0;    // read position in the value stream, in bytes
    bool m_fault = false;
    bool m_rebuild = true;
};
