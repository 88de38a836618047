#pragma once
// The stage snapshot file "InstantSave.bin": the whole state of a main-line stage in play,
// written when the application goes to the background and restored once at the next start of
// that stage.
//
//   0   uint16 resource version when it was written, little-endian
//   2   2 bytes the scrambler's chain head (no meaning of their own)
//   4   the root record City_Serialize_Infos packed in its varint form (5-byte header included)
//
// Bytes 2 to the end are scrambled (ExtraPileUp under kSnapshotScrambleKey). The check value over
// bytes 4 to the end, taken before scrambling, is kept in the player record (snapshotChecksum)
// with the snapshot's stage id (sysFlags bits 41-44, 0 = none), not in the file.
//
// A file is taken only when it is at least as long as the prefix and a record header, no longer
// than the packing buffer, its check value is the recorded one and it was written by the current
// resource version; anything else is dropped (the mark is cleared and the file deleted) and the
// stage starts fresh. The player record's side is in GameRecordInstant.cpp; packing and unpacking
// the root record in InstantSaveRoot.h.
#include <cstdint>

class CommonDOVLib;

namespace instant_save {

inline constexpr const char* kFileName = "InstantSave.bin";
inline constexpr unsigned kPrefixSize = 4;
inline constexpr unsigned kRecordHeaderSize = 5;
inline constexpr unsigned kMinFileSize = kPrefixSize + kRecordHeaderSize;
// The packing buffer: more than the root record's largest packed size in the varint form, and
// the prefix.
inline constexpr unsigned kPackCapacity = 3601365;
inline constexpr unsigned kBufferSize = kPackCapacity + kPrefixSize;
inline constexpr unsigned kMaxFileSize = kBufferSize;
// Seconds of play after which a stage is worth a snapshot (more than this).
inline constexpr int kMinPlaySeconds = 18;

// The main-line stages: 2 to 7 and 11.
bool isMainLineStage(int stage);

// Whether taking a snapshot is due: more than 18 s played, a main-line stage, the play scene in
// place and the stage controller allowing a camera restore.
bool snapshotDue(bool playedEnough, int stage, bool playSceneExists, bool cameraRestore);

// Seals a buffer of `size` bytes (prefix and packed record) in place: the check value of bytes 4
// to the end, then scrambling of bytes 2 to the end, then the resource version into bytes 0-1.
// Returns the check value. Nothing happens (0) for a buffer shorter than the prefix.
uint32_t seal(CommonDOVLib& lib, unsigned char* buffer, unsigned size, uint16_t resVersion);

enum class Verdict { Taken, TooShort, TooLong, WrongCheck, OtherVersion };

// Checks a file as read: its size, then (unscrambled in place) its check value against the
// recorded one and its resource version against the current one.
Verdict open(CommonDOVLib& lib, unsigned char* buffer, unsigned size, uint32_t checksum, uint16_t resVersion);
const char* verdictText(Verdict v);

}  // namespace instant_save
