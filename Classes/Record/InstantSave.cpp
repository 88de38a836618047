// The stage snapshot file's own rules: when it is due, sealing and checking it.
#include "Record/InstantSave.h"

#include "Common/CommonDOVLib.h"
#include "Common/ProgramConstants.h"

namespace instant_save {

// Decides whether a snapshot is due and converts its buffer in place between plain and stored
// form. seal computes the check value, scrambles from the third byte on and writes the version
// into the first two; open undoes the scrambling and compares both. The check value is only
// returned, not put into the buffer, so the caller must keep it and pass it to open.
bool isMainLineStage(int stage) { return (stage >= 2 && stage <= 7) || stage == 11; }

bool snapshotDue(bool playedEnough, int stage, bool playSceneExists, bool cameraRestore) {
    return playedEnough && isMainLineStage(stage) && playSceneExists && cameraRestore;
}

// Returns 0 for a refused buffer, which is then left untouched.
uint32_t seal(CommonDOVLib& lib, unsigned char* buffer, unsigned size, uint16_t resVersion) {
    if (!buffer || size < kPrefixSize) return 0;
    const uint32_t check = lib.CalcCRCFull(buffer, size, kPrefixSize);
    lib.ExtraPileUpEncrypt(size - 2, reinterpret_cast<char*>(buffer) + 2, program_constants::kSnapshotScrambleKey);
    buffer[0] = uint8_t(resVersion & 0xFF);
    buffer[1] = uint8_t(resVersion >> 8);
    return check;
}

Verdict open(CommonDOVLib& lib, unsigned char* buffer, unsigned size, uint32_t checksum, uint16_t resVersion) {
    if (!buffer || size < kMinFileSize) return Verdict::TooShort;
    if (size > kMaxFileSize) return Verdict::TooLong;
    // Works in place, so the buffer is changed even when a later check refuses it, and the same
    // bytes must not be opened twice.
    lib.ExtraPileUpDecrypt(size - 2, reinterpret_cast<char*>(buffer) + 2, program_constants::kSnapshotScrambleKey);
    if (lib.CalcCRCFull(buffer, size, kPrefixSize) != checksum) return Verdict::WrongCheck;
    // The version is stored low byte first: 0x0102 is the bytes 02 01.
    if (unsigned(buffer[0] | (buffer[1] << 8)) != resVersion) return Verdict::OtherVersion;
    return Verdict::Taken;
}

const char* verdictText(Verdict v) {
    switch (v) {
        case Verdict::Taken: return "taken";
        case Verdict::TooShort: return "shorter than its header";
        case Verdict::TooLong: return "longer than any snapshot";
        case Verdict::WrongCheck: return "check value differs";
        case Verdict::OtherVersion: return "written by another resource version";
    }
    return "?";
}

}  // namespace instant_save
