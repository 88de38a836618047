// The abnormal-exit report and the foreground times.
#include "Record/CrashException.h"

#include <algorithm>
#include <cstring>

#include "Common/PlatClock.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordImage.h"

CCrashException::CCrashException() {
    m_sSingleton = this;
    m_startTime = m_foregroundTime = _PlatDayTick();
}

CCrashException::~CCrashException() {
    // A newer object may have registered itself meanwhile; its pointer must stay.
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

void CCrashException::PushForegroundTime() { m_foregroundTime = _PlatDayTick(); }

void CCrashException::Arm(uint8_t byte0, uint8_t byte1, int16_t value16, int32_t value32) {
    m_armed = true;
    m_bytes[0] = byte0;
    m_bytes[1] = byte1;
    m_value16 = value16;
    m_value32 = value32;
}

_STAGE_PLAY CCrashException::makeEntry() const {
    _STAGE_PLAY e{};
    e.stageId = uint8_t(kEntryMark & 0xFF);
    e.grade = uint8_t(kEntryMark >> 8);
    // Byte 0 is the low half: 0x34 and 0x12 give 0x1234.
    e.galleryAtStart = uint16_t(m_bytes[0] | (m_bytes[1] << 8));
    e.galleryAtEnd = uint16_t(m_value16);
    e.duration = uint32_t(m_value32);
    const int64_t inForeground = m_foregroundTime - m_startTime;
    // A clock set back between the two readings makes the difference negative; it is stored as 0
    // instead of wrapping to a huge unsigned number.
    e.clicks = uint32_t(std::clamp<int64_t>(inForeground, 0, UINT32_MAX));
    e.time = _PlatDayTick() - m_foregroundTime;
    return e;
}

void CCrashException::AuxVsync() {
    if (!m_armed) return;
    // Disarmed before the call, so one Arm leads to at most one attempt, even when the full
    // history takes no entry.
    m_armed = false;
    CGameRecord::getInstance()->iDataException(makeEntry(), false);
}
