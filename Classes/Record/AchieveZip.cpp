/*
 * Packs small integers and yes/no values into two growing byte streams, one of flag bits and one
 * of value bytes, and reads them back in the same order. Writing gathers flag bits in a pending
 * byte that moves to the flag stream once full; writeBlob then joins both streams with their
 * lengths. Reading starts with loadBlob, which checks the lengths before it replaces the streams,
 * and then moves two separate read positions. The data does not name an item's kind, so a reader
 * must ask for the same sequence of values, bits and markers that was written.
 */
#include "Record/AchieveZip.h"

#include <cstring>

namespace {

constexpr size_t kStartCapacity = 1024;

int16_t readI16(const uint8_t* p) { return int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

void writeI16(uint8_t* p, size_t v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

}  // namespace

AchieveZip::AchieveZip() { CleanData(); }

void AchieveZip::CleanData() {
    m_flags.clear();
    m_values.clear();
    m_flags.reserve(kStartCapacity);
    m_values.reserve(kStartCapacity);
    m_pending = 0;
    m_pendingCount = 0;
    m_flagReadBit = 0;
    m_valueRead = 0;
    m_fault = false;
}

void AchieveZip::pushBit(bool bit) {
    // The first bit lands in 0x80: bits 1, 0, 1 leave 0xA0 pending with a count of 3.
    if (bit) m_pending |= uint8_t(0x80 >> m_pendingCount);
    ++m_pendingCount;
    bitcombine(false);
}

void AchieveZip::bitcombine(bool force) {
    if (m_pendingCount >= 8 || force) {
        m_flags.push_back(m_pending);
        m_pending = 0;
        m_pendingCount = 0;
    }
}

void AchieveZip::push(int value, bool isValue) {
    if (!isValue) {
        pushBit(value > 0);
        return;
    }
    // 300 (0x012C) sets the flag and stores 2C 01. -1 takes the short form as FF and reads back as
    // 255; bits above the sixteenth are lost.
    if (value > 255) {
        pushBit(true);
        m_values.push_back(uint8_t(value & 0xFF));
        m_values.push_back(uint8_t((value >> 8) & 0xFF));
    } else {
        // Up to 255, negative values included, keep their low 8 bits.
        pushBit(false);
        m_values.push_back(uint8_t(value & 0xFF));
    }
}

bool AchieveZip::popBit() {
    if (m_flagReadBit >= m_flags.size() * 8) {
        m_fault = true;
        return false;
    }
    const uint8_t byte = m_flags[m_flagReadBit / 8];
    const bool bit = (byte & (0x80 >> (m_flagReadBit % 8))) != 0;
    ++m_flagReadBit;
    return bit;
}

int AchieveZip::pop(bool isValue) {
    const bool flag = popBit();
    // The fault stays set until CleanData, so after one failed read each later pop gives 0 as
    // well.
    if (m_fault) return 0;
    if (!isValue) return flag ? 1 : 0;
    const size_t need = flag ? 2 : 1;
    if (m_values.size() - m_valueRead < need) {
        // Moving to the end makes UnSerializeOver true after a value cut short.
        m_valueRead = m_values.size();
        m_fault = true;
        return 0;
    }
    int v = m_values[m_valueRead];
    if (flag) v |= int(m_values[m_valueRead + 1]) << 8;
    m_valueRead += need;
    return v;
}

void AchieveZip::SegmentSerialize(bool isLong) {
    if (isLong) {
        pushBit(true);
        pushBit(true);
    } else {
        pushBit(false);
    }
}

bool AchieveZip::SegmentUnSerialize(bool isLong) {
    if (isLong) {
        const bool a = popBit();
        const bool b = popBit();
        return !m_fault && a && b;
    }
    const bool a = popBit();
    return !m_fault && !a;
}

void AchieveZip::SkipSerialize() {
    push(0, true);
    push(1, false);
}

bool AchieveZip::SkipUnSerialize() {
    // The cast turns a stored FFFF into -1, which is refused below, instead of a count of 65535.
    const int n = int16_t(pop(true));
    const int repeat = pop(false);
    if (m_fault || n < 0) return false;
    if (!repeat)
        for (int i = 0; i < n && !m_fault; ++i) pop(true);
    return !m_fault;
}

bool AchieveZip::UnSerializeOver() const { return m_valueRead >= m_values.size(); }

size_t AchieveZip::blobLength() const {
    const size_t f = m_flags.size() + (m_pendingCount > 0 ? 1 : 0);
    const size_t total = kHeadSize + f + m_values.size();
    if (f > kMaxLength || m_values.size() > kMaxLength || total > kMaxLength) return 0;
    return total;
}

bool AchieveZip::writeBlob(uint8_t* out, size_t capacity) const {
    const size_t total = blobLength();
    if (total == 0 || !out || capacity < total) return false;
    // Bits still pending go out as the last flag byte, as a forced bitcombine would.
    const size_t f = m_flags.size() + (m_pendingCount > 0 ? 1 : 0);
    writeI16(out, total);
    writeI16(out + 2, f);
    if (!m_flags.empty()) std::memcpy(out + 4, m_flags.data(), m_flags.size());
    if (m_pendingCount > 0) out[4 + m_flags.size()] = m_pending;
    writeI16(out + 4 + f, m_values.size());
    if (!m_values.empty()) std::memcpy(out + kHeadSize + f, m_values.data(), m_values.size());
    return true;
}

int AchieveZip::checkBlob(const uint8_t* data, size_t size) {
    if (!data || size < kHeadSize) return -1;
    const int t = readI16(data);
    const int f = readI16(data + 2);
    // The order matters: T is at least 6 before 6 is subtracted from it, and F is bounded before
    // the V word behind the flag stream is read. T = 9, F = 2, V = 1 passes, as 6 + 2 + 1 = 9.
    if (t < int(kHeadSize) || f < 0 || size_t(t) > size || size_t(f) > size_t(t) - kHeadSize) return -1;
    const int v = readI16(data + 4 + f);
    if (v < 0 || t != int(kHeadSize) + f + v) return -1;
    return t;
}

bool AchieveZip::loadBlob(const uint8_t* data, size_t size) {
    if (checkBlob(data, size) < 0) return false;
    const size_t f = size_t(readI16(data + 2));
    const size_t v = size_t(readI16(data + 4 + f));
    // Clears the fault and read positions too, but not the rebuild mark: the streams now hold the
    // loaded blob, so a caller that merges it into its own items must set that mark.
    CleanData();
    m_flags.assign(data + 4, data + 4 + f);
    m_values.assign(data + kHeadSize + f, data + kHeadSize + f + v);
    return true;
}
