#pragma once
// Fixed values built into the program: start values and masks of the check values, default keys of
// the scramblers, and the seeds of the digests and scramblers that the game's files are made with.
// They only keep the files from being read or edited by accident; they are not secrets. Each value
// is used everywhere its role occurs, so files written with one build read back with any other:
// changing one makes every existing file of that kind unreadable.
#include <cstdint>

namespace program_constants {

// One-sign check byte (CommonDOVLib::CalcCRCOneSign).
inline constexpr uint8_t kOneSignStart = 0x5A;
inline constexpr uint8_t kOneSignMask = 0xC3;

// Full check value (CommonDOVLib::CalcCRCFull).
inline constexpr uint32_t kFullCheckStart = 0x1B873593u;
inline constexpr uint32_t kFullCheckMask = 0x6C8E9CF5u;

// ExtraPileUp scrambler: the key used when a caller passes 0 (only bits 4 to 19 take effect).
inline constexpr uint32_t kPileUpDefaultKey = 0x000A73C0u;

// StringConvert scrambler: the word mask.
inline constexpr uint32_t kStringConvertMask = 0x9E3779B9u;

// Seeded MD5 (CMD5_Manager::MD5Init): each start word is raised by seed times its multiplier.
inline constexpr uint32_t kMD5SeedMultipliers[4] = {0x85EBCA6Bu, 0xC2B2AE35u, 0x27D4EB2Fu, 0x165667B1u};

// Digest seeds of the callers (all nonzero; seed 0 is plain MD5).
inline constexpr uint32_t kIndexNameDigestSeed = 0x3C6EF372u;   // pack index and cache file names
inline constexpr uint32_t kDeviceUuidDigestSeed = 0x5BE0CD19u;  // long device UUIDs
inline constexpr uint32_t kScriptDigestSeed = 0x1F83D9ABu;      // script content

// ExtraPileUp keys of the game's own files (bits 4 to 19 differ between the two).
inline constexpr uint32_t kSaveRecordScrambleKey = 0x0005E2D0u;  // "sysSave1.bin", "sysSave2.bin"
inline constexpr uint32_t kSnapshotScrambleKey = 0x000B91A0u;    // "InstantSave.bin"

}  // namespace program_constants
