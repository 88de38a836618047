/*
 * Maps the digest of a file name to a numbered entry through an open-addressed hash table, and
 * reads and writes that table as an index file. The slot table holds entry numbers, where 0 means
 * empty, so entries count from 1; each entry also keeps its slot, and the two must change
 * together. A lookup yields either the matching slot or the one where Add may put the digest. Long
 * probe runs set a flag, and RebuildIfFlagged then spreads the entries over a larger table.
 */
#include "Stream/PackIndex.h"

#include <algorithm>
#include <cstring>

#include "Common/CommonDOVLib.h"
#include "Common/MD5Manager.h"
#include "Common/ProgramConstants.h"
#include "Stream/FilePath.h"

namespace pack_index {

namespace {

// Reads the lowest byte first on any machine. The cast keeps the top byte from being shifted into
// the sign of an int.
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
uint16_t le16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}
void put16(unsigned char* p, uint16_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

// Valid for r from 1 to 31, since a shift by 32 is undefined; the caller passes 1 to 5.
uint32_t rotl(uint32_t v, int r) { return (v << r) | (v >> (32 - r)); }

}  // namespace

// Works on the regularised name in lower case without its leading separator, so "/A/b" and "a\b"
// share a digest. A name that does not fit gives false and a zeroed digest.
bool NameDigest(const char* name, unsigned char digest[16]) {
    char reg[stream_path::kPathSize];
    if (!stream_path::FilePathRegular(reg, sizeof reg, name, true)) {
        std::memset(digest, 0, 16);
        return false;
    }
    const char* p = reg[0] == '\\' ? reg + 1 : reg;
    size_t n = std::strlen(p);
    // Up to 64 bytes the name is padded with zeros and the full block is hashed: a name of 10
    // characters hashes 64 bytes. Longer names are hashed at their own length. Digests in existing
    // index files depend on this split.
    if (n <= 64) {
        unsigned char block[64] = {};
        std::memcpy(block, p, n);
        CMD5_Manager::Digest(block, 64, program_constants::kIndexNameDigestSeed, digest);
    } else {
        CMD5_Manager::Digest(p, n, program_constants::kIndexNameDigestSeed, digest);
    }
    return true;
}

uint32_t DigestSum(const unsigned char digest[16]) {
    // The sum wraps at 32 bits, and this is part of the slot arithmetic that index files rely on.
    return le32(digest) + le32(digest + 4) + le32(digest + 8) + le32(digest + 12);
}

// Gives the slot for one probe. With 11 slots and a digest sum of 25, probe 0 gives 25 % 10 + 1 =
// 6, probe 1 rotates to 50 and gives 1, and probe 6 takes the slot of probe 5, which is 800 % 10 +
// 1 = 1, and adds 6 to reach 7. Slot 0 can only come up from probe 6 on. The steps must match
// those in lookup.
uint32_t BuildHashValue(const unsigned char digest[16], uint32_t slotCount, int probe) {
    // Keeps the modulus slotCount - 1 from being zero.
    if (slotCount < 2) return 0;
    uint32_t c = DigestSum(digest);
    if (probe <= 0) return (c % (slotCount - 1)) + 1;
    uint32_t cr = rotl(c, std::min(probe, 5));
    uint32_t slot = (cr % (slotCount - 1)) + 1;
    if (probe >= 6) slot = (uint32_t)(((uint64_t)slot + (uint64_t)probe) % slotCount);
    return slot;
}

}  // namespace pack_index

using namespace pack_index;

void PackIndex::InitDefault() {
    // An index already in use is left as it is.
    if (usable()) return;
    slotCount_ = kDefaultSlots;
    slots_.assign(kDefaultSlots, 0);
    entries_.assign(kEntryIncrement, FileHashItem{});
    // Entry 0 is never given out, because its number would mark an empty slot.
    count_ = 1;
    rebuild_ = false;
}

void PackIndex::Clean() {
    slotCount_ = 0;
    slots_.clear();
    slots_.shrink_to_fit();
    entries_.clear();
    entries_.shrink_to_fit();
    count_ = 0;
    rebuild_ = false;
}

const char* PackIndex::ResultText(LoadResult r) {
    switch (r) {
        case LoadResult::Ok: return "valid";
        case LoadResult::TooShort: return "shorter than its header";
        case LoadResult::BadMark: return "not an index (wrong mark)";
        case LoadResult::BadCheck: return "its check value does not match";
        case LoadResult::BadVersion: return "another index format";
        case LoadResult::BadSlotCount: return "a slot count out of range";
        case LoadResult::PartialRecord: return "a cut record at its end";
        case LoadResult::DuplicateSlot: return "two records in one slot";
    }
    return "?";
}

PackIndex::LoadResult PackIndex::Load(CommonDOVLib& lib, const unsigned char* data, size_t size,
                                      uint32_t& versionValue) {
    if (!data || size < kHeaderSize) return LoadResult::TooShort;
    if (data[0] != 'X' || data[1] != 'r') return LoadResult::BadMark;
    // The size is limited first, as it is cast to unsigned for the check; the fields after this
    // line are read only from data that passed.
    if (size > 0xFFFFFFFFu || !lib.CheckCRCFull(data, (unsigned)size, 6, 2)) return LoadResult::BadCheck;
    if (le16(data + 6) != kFormatVersion) return LoadResult::BadVersion;
    uint32_t slots = le32(data + 10);
    if (slots < 2 || slots > kMaxSlots) return LoadResult::BadSlotCount;
    if ((size - kHeaderSize) % kRecordSize != 0) return LoadResult::PartialRecord;

    // The stored count merely sets the room for entries plus some spare. The records themselves
    // are counted in the loop.
    uint32_t capacity = std::min<uint32_t>((uint32_t)le16(data + 8) + kEntryIncrement, kMaxEntries);
    std::vector<uint16_t> table(slots, 0);
    std::vector<FileHashItem> items(capacity, FileHashItem{});
    uint32_t i = 1;
    for (size_t at = kHeaderSize; at + kRecordSize <= size; at += kRecordSize) {
        const unsigned char* r = data + at;
        uint32_t slot = le32(r);
        // A slot out of range or a full entry list ends the reading, and the records taken so far
        // are kept.
        if (slot >= slots || i >= capacity) break;
        if (table[slot] != 0) return LoadResult::DuplicateSlot;
        table[slot] = (uint16_t)i;
        FileHashItem& e = items[i];
        e.slot = slot;
        std::memcpy(e.digest, r + 4, 16);
        e.dark = 0;
        e.duplicate = le32(r + 20);
        i++;
    }
    // The table was built in local variables, so a load that fails before this point leaves the
    // index and the version value unchanged.
    versionValue = le32(data + 14);
    slotCount_ = slots;
    slots_ = std::move(table);
    entries_ = std::move(items);
    count_ = i;
    rebuild_ = false;
    return LoadResult::Ok;
}

// Returns the slot of the match, or else the place for an insertion: the first tombstone passed,
// otherwise the empty slot that ended the search. kNoSlot means that there is neither. Probes gets
// the number of the last probe, and flag allows the search to ask for a rebuild.
uint32_t PackIndex::lookup(const unsigned char digest[16], bool* found, int* probes, bool flag) {
    if (found) *found = false;
    if (!usable()) return kNoSlot;
    const uint32_t n = slotCount_;
    const uint32_t c = DigestSum(digest);
    uint32_t tomb = kNoSlot;
    const uint64_t limit = (uint64_t)n + 6;  // probes 6.. walk every slot once
    for (uint64_t k = 0; k < limit; k++) {
        uint32_t slot;
        if (k == 0) {
            slot = (c % (n - 1)) + 1;
        } else {
            // From probe 5 on the rotation stays the same, so the base slot is fixed and adding k
            // steps through neighbouring slots. With 11 slots, probes 6 to 16 visit each of them
            // once.
            int r = k < 5 ? (int)k : 5;
            uint32_t cr = (c << r) | (c >> (32 - r));
            slot = (cr % (n - 1)) + 1;
            if (k >= 6) slot = (uint32_t)(((uint64_t)slot + k) % n);
        }
        uint16_t e = slots_[slot];
        if (e == 0) {
            // A miss asks for a rebuild from probe 5 on, a hit only from probe 6.
            if (flag && k >= 5) rebuild_ = true;
            if (probes) *probes = (int)k;
            return tomb != kNoSlot ? tomb : slot;
        }
        if (e == kTombstone) {
            if (tomb == kNoSlot) tomb = slot;
            // The search has to go on past an erased slot, since the digest may have been placed
            // further along while that slot was taken.
            continue;
        }
        if (std::memcmp(entries_[e].digest, digest, 16) == 0) {
            if (flag && k >= 6) rebuild_ = true;
            if (found) *found = true;
            if (probes) *probes = (int)k;
            return slot;
        }
    }
    // No empty slot was met, so an insertion can only reuse a tombstone.
    if (flag) rebuild_ = true;
    if (probes) *probes = (int)limit;
    return tomb;
}

uint32_t PackIndex::Lookup(const unsigned char digest[16], bool* found) { return lookup(digest, found, nullptr, true); }

void PackIndex::GrowEntriesIfFull() {
    if (count_ < entries_.size() || entries_.size() >= kMaxEntries) return;
    // Resizing may move the entries, so no reference to one may be held across this call.
    entries_.resize(std::min<size_t>(entries_.size() + kEntryIncrement, kMaxEntries), FileHashItem{});
}

// Expects a slot that a lookup of the same digest returned without a match. Returns the new
// entry's number, or 0 when the slot is taken or no entry is free.
uint16_t PackIndex::Add(uint32_t slot, const unsigned char digest[16]) {
    if (!usable() || slot >= slotCount_) return 0;
    if (slots_[slot] != 0 && slots_[slot] != kTombstone) return 0;
    GrowEntriesIfFull();
    if (count_ >= entries_.size()) return 0;
    uint16_t number = (uint16_t)count_++;
    slots_[slot] = number;
    FileHashItem& e = entries_[number];
    e = FileHashItem{};
    e.slot = slot;
    std::memcpy(e.digest, digest, 16);
    // Makes room ahead for the next entry; the reference above is no longer used here.
    GrowEntriesIfFull();
    return number;
}

// Keeps the entries without gaps by moving the last one into the hole. Erasing 2 of entries 1 to 5
// turns entry 5 into entry 2 and points its slot there, so a number held elsewhere may no longer
// fit.
void PackIndex::Erase(uint16_t number) {
    if (number < 1 || number >= count_) return;
    // Marked as erased rather than empty, so that searches still reach digests placed beyond this
    // slot.
    slots_[entries_[number].slot] = kTombstone;
    uint16_t last = (uint16_t)(count_ - 1);
    if (number != last) {
        entries_[number] = entries_[last];
        slots_[entries_[number].slot] = number;
    }
    entries_[last] = FileHashItem{};
    count_--;
}

void PackIndex::placeAll(uint32_t newSlots) {
    // Starting from an empty table also drops all tombstones. The lookups below pass no flag, so
    // placing the entries does not ask for another rebuild.
    slots_.assign(newSlots, 0);
    slotCount_ = newSlots;
    for (uint32_t i = 1; i < count_; i++) {
        bool found;
        uint32_t slot = lookup(entries_[i].digest, &found, nullptr, false);
        // There are never more entries than slots, and the table only grows, so a place is found.
        slots_[slot] = (uint16_t)i;
        entries_[i].slot = slot;
    }
}

bool PackIndex::RebuildIfFlagged() {
    if (!rebuild_ || !usable()) {
        rebuild_ = false;
        return false;
    }
    uint64_t grown = (uint64_t)slotCount_ * 3;
    // 1000 slots become 3000 unless kMaxSlots is lower. At the limit the size stays, but the
    // entries are still placed anew without tombstones.
    uint32_t n = (uint32_t)std::max<uint64_t>(slotCount_, std::min<uint64_t>(grown, kMaxSlots));
    placeAll(n);
    rebuild_ = false;
    return true;
}

std::vector<unsigned char> PackIndex::BuildFile(CommonDOVLib& lib, const std::vector<Record>& records,
                                                uint32_t slotCount, uint32_t versionValue, size_t* dropped,
                                                int* longestProbe) {
    if (dropped) *dropped = 0;
    if (longestProbe) *longestProbe = 0;
    slotCount = std::clamp<uint32_t>(slotCount, 2, kMaxSlots);
    PackIndex idx;
    idx.slotCount_ = slotCount;
    idx.slots_.assign(slotCount, 0);
    // One more than the records, because entry 0 stays unused.
    idx.entries_.assign(std::min<size_t>(records.size() + 1, kMaxEntries), FileHashItem{});
    idx.count_ = 1;
    for (const Record& r : records) {
        bool found;
        int probes = 0;
        uint32_t slot = idx.lookup(r.digest, &found, &probes, false);
        // A repeated digest or a record without a place counts as dropped; of two equal digests
        // the first one stays.
        uint16_t number = (!found && slot != kNoSlot) ? idx.Add(slot, r.digest) : 0;
        if (!number) {
            if (dropped) ++*dropped;
            continue;
        }
        idx.entries_[number].duplicate = r.duplicate;
        // Tells BuildFileAuto how far from its first slot the worst record ended up.
        if (longestProbe) *longestProbe = std::max(*longestProbe, probes);
    }
    const uint32_t n = idx.count_ - 1;
    std::vector<unsigned char> out(kHeaderSize + (size_t)n * kRecordSize, 0);
    out[0] = 'X';
    out[1] = 'r';
    put16(out.data() + 6, kFormatVersion);
    put16(out.data() + 8, (uint16_t)std::min<uint32_t>(n, 0xFFFF));
    put32(out.data() + 10, slotCount);
    put32(out.data() + 14, versionValue);
    for (uint32_t i = 0; i < n; i++) {
        // Record i comes from entry i + 1, as entry 0 is not written.
        const FileHashItem& e = idx.entries_[i + 1];
        unsigned char* rec = out.data() + kHeaderSize + (size_t)i * kRecordSize;
        put32(rec, e.slot);
        std::memcpy(rec + 4, e.digest, 16);
        put32(rec + 20, e.duplicate);
    }
    // Comes last, because Load verifies the value against the finished bytes.
    lib.SetCRCFull(out.data(), (unsigned)out.size(), 6, 2);
    return out;
}

std::vector<unsigned char> PackIndex::BuildFileAuto(CommonDOVLib& lib, const std::vector<Record>& records,
                                                    uint32_t versionValue, uint32_t* slotCount) {
    // Starts with more than twice as many slots as records: 1000 records ask for 2001, or for
    // kDefaultSlots if that is larger.
    uint64_t n = std::max<uint64_t>(kDefaultSlots, (uint64_t)records.size() * 2 + 1);
    std::vector<unsigned char> out;
    for (;;) {
        uint32_t slots = (uint32_t)std::min<uint64_t>(n, kMaxSlots);
        size_t dropped = 0;
        int longest = 0;
        out = BuildFile(lib, records, slots, versionValue, &dropped, &longest);
        // A size is accepted when each record was placed within probes 0 to 5 and none was
        // dropped. At kMaxSlots the search ends with whatever was built.
        if ((longest <= 5 && dropped == 0) || slots == kMaxSlots) {
            if (slotCount) *slotCount = slots;
            return out;
        }
        // Grows by a quarter, so 2001 slots are followed by 2501; the 64-bit type leaves room to
        // pass the limit before it is clamped.
        n = n + n / 4;
    }
}
