#pragma once
// The pack index: the file layer's table of known file names. A name is keyed by a 16-byte digest
// of its regularised, lower-cased path; its entry tells, for packaged files, the number of the
// shared copy of identical content, and for cache files whether the file is stored in dark form.
//
// Slots and entries: the slot table holds entry numbers (0 empty); entries are numbered from 1
// (entry 0 is never used) and there are at most 65,535 of them counting entry 0. A deleted entry
// leaves a tombstone in its slot (kTombstone), so a lookup that passed the slot still finds the
// names behind it; tombstones are reused by later additions and vanish on a rebuild.
//
// The index file "common/xHash.bin", all numbers little-endian:
//   0  'X', 1 'r', 2 u32 check value (CalcCRCFull over bytes 6..end), 6 u16 format version 67,
//   8  u16 record count, 10 u32 slot count, 14 u32 resource version value, 18..55 reserved;
//   56 records of 24 bytes: u32 slot, 16-byte digest, u32 duplicate number (0 = none).
// A record whose slot is not below the slot count ends the list. The loader refuses a file
// shorter than the header, a bad mark, check value or version, a slot count below 2 or above
// kMaxSlots, a size that is not the header plus whole records, and two records in one slot.
#include <cstddef>
#include <cstdint>
#include <vector>

class CommonDOVLib;

struct FileHashItem {
    uint32_t slot;
    unsigned char digest[16];
    uint8_t dark;
    uint32_t duplicate;
};

namespace pack_index {

inline constexpr size_t kHeaderSize = 56;
inline constexpr size_t kRecordSize = 24;
inline constexpr uint16_t kFormatVersion = 67;
inline constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

// The digest of a name: regularised with lowering, one leading '\' skipped, then the seeded MD5
// of the name as exactly 64 bytes (zero-padded) when it has up to 64 characters, else of its own
// length. False (digest zeroed) for a name that does not regularise (null, over 1023 characters).
bool NameDigest(const char* name, unsigned char digest[16]);

// The probe formula: probe k of a digest in a table of slotCount slots (slotCount >= 2).
uint32_t BuildHashValue(const unsigned char digest[16], uint32_t slotCount, int probe);

// The sum of the digest's four little-endian words.
uint32_t DigestSum(const unsigned char digest[16]);

}  // namespace pack_index

class PackIndex {
public:
    static constexpr uint32_t kDefaultSlots = 10000;
    static constexpr uint16_t kEntryIncrement = 1000;
    static constexpr uint32_t kMaxSlots = 1u << 22;  // 8 MiB of slot table
    static constexpr uint32_t kMaxEntries = 65535;   // counting entry 0
    static constexpr uint16_t kTombstone = 0xFFFF;

    enum class LoadResult { Ok, TooShort, BadMark, BadCheck, BadVersion, BadSlotCount, PartialRecord, DuplicateSlot };
    static const char* ResultText(LoadResult r);

    PackIndex() = default;
    PackIndex(const PackIndex&) = delete;
    PackIndex& operator=(const PackIndex&) = delete;

    bool usable() const { return slotCount_ != 0; }
    uint32_t slotCount() const { return slotCount_; }
    uint32_t entryCount() const { return count_; }  // counting entry 0
    uint32_t entryCapacity() const { return (uint32_t)entries_.size(); }
    bool rebuildFlag() const { return rebuild_; }
    void setRebuildFlag() { rebuild_ = true; }

    // 10000 empty slots, 1000 entries, count 1 (only when there is no index).
    void InitDefault();
    // Frees everything: no index.
    void Clean();
    // Replaces the index by the file's content (only when the file is valid; otherwise nothing
    // changes). versionValue receives the header's resource version value.
    LoadResult Load(CommonDOVLib& lib, const unsigned char* data, size_t size, uint32_t& versionValue);

    // The slot of the digest's entry (found true), or the slot where it would go (found false; the
    // first tombstone passed, else the empty slot that ended the search). kNoSlot without an index
    // or when the whole table was searched in vain. Sets the rebuild flag when the search ends on an
    // empty slot at its sixth probe or later, finds the entry at its seventh probe or later, or
    // finds no place.
    uint32_t Lookup(const unsigned char digest[16], bool* found);
    // Adds an entry for the digest at a free slot (from Lookup); returns its number, 0 when the
    // slot is not free or the entry array cannot grow any more.
    uint16_t Add(uint32_t slot, const unsigned char digest[16]);
    // Removes an entry; the last entry moves into its place.
    void Erase(uint16_t entry);
    // When the rebuild flag is set: clears it and places every entry again in a table of three
    // times the slots (as many as kMaxSlots allows; at least the same size). True when it rebuilt.
    bool RebuildIfFlagged();
    // Grows the entry array by the increment when it is full.
    void GrowEntriesIfFull();

    // The entry number in a slot (0 empty, kTombstone deleted); 0 for a slot out of range.
    uint16_t entryAt(uint32_t slot) const { return slot < slotCount_ ? slots_[slot] : 0; }
    FileHashItem* entry(uint16_t number) { return number >= 1 && number < count_ ? &entries_[number] : nullptr; }
    const FileHashItem* entry(uint16_t number) const {
        return number >= 1 && number < count_ ? &entries_[number] : nullptr;
    }

    // An index file of these entries (the slot of each placed with the probe sequence for
    // slotCount; entries that find no place are left out and counted in *dropped).
    struct Record {
        unsigned char digest[16];
        uint32_t duplicate;
    };
    static std::vector<unsigned char> BuildFile(CommonDOVLib& lib, const std::vector<Record>& records,
                                                uint32_t slotCount, uint32_t versionValue, size_t* dropped = nullptr,
                                                int* longestProbe = nullptr);

    // BuildFile with the slot count chosen for the records: at least kDefaultSlots and twice the
    // records, grown until every name is placed within its first five probes (so the game's
    // lookups never ask for a rebuild). *slotCount receives the count chosen.
    static std::vector<unsigned char> BuildFileAuto(CommonDOVLib& lib, const std::vector<Record>& records,
                                                    uint32_t versionValue, uint32_t* slotCount = nullptr);

private:
    void placeAll(uint32_t newSlots);
    uint32_t lookup(const unsigned char digest[16], bool* found, int* probes, bool flag);

    uint32_t slotCount_ = 0;
    std::vector<uint16_t> slots_;
    bool rebuild_ = false;
    std::vector<FileHashItem> entries_;  // capacity = size()
    uint32_t count_ = 0;
};
