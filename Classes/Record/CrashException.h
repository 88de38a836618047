#pragma once
// CCrashException: the application's start time and the time it last came to the foreground
// (seconds since 1970), and an abnormal-exit report: once armed with the values of a play, the
// next AuxVsync adds one marked entry to the player record's play history.
//
// The entry: its first two bytes hold 2847 (stage id 31, grade 11), galleryAtStart the two stored
// bytes, galleryAtEnd the stored 16-bit value, duration the stored 32-bit value, clicks the
// seconds from the start to the last foreground and time the seconds since the last foreground
// (both held within their fields' ranges).
//
// Main thread only.
#include <cstdint>

#include "Common/TSingleton.h"

struct _STAGE_PLAY;

class CCrashException : public TSingleton<CCrashException> {
public:
    static constexpr uint16_t kEntryMark = 2847;

    // Not armed; start time = last foreground time = now. Registers the instance.
    CCrashException();
    ~CCrashException();

    // Last foreground time = now (the application's foreground callback).
    void PushForegroundTime();
    // When armed: disarms, appends the entry to the play history and saves the record
    // (CGameRecord::iDataException; nothing when the history is full).
    void AuxVsync();

    // Arms the report with the values of a play.
    void Arm(uint8_t byte0, uint8_t byte1, int16_t value16, int32_t value32);
    bool isArmed() const { return m_armed; }
    int64_t startTime() const { return m_startTime; }
    int64_t foregroundTime() const { return m_foregroundTime; }
    // The entry AuxVsync would append now.
    _STAGE_PLAY makeEntry() const;

private:
    bool m_armed = false;
    uint8_t m_bytes[2] = {};
    int16_t m_value16 = 0;
    int32_t m_value32 = 0;
    int64_t m_startTime = 0;
    int64_t m_foregroundTime = 0;
};
