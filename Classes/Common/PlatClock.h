#pragma once
// The game's clocks and calendars, all read from the program's one clock (clock/Clock.h): a
// millisecond tick from the boot second, wall-clock seconds, the shifted second count kept in the
// player record, server time, local calendars, the packed date-time form with Gregorian day
// arithmetic, and a millisecond sleep.
//
// Packed time: seconds since 2000-01-01 00:00:00 in a calendar of twelve 31-day months,
//   ((((year * 12 + month) * 31 + day) * 24 + hour) * 60 + minute) * 60 + second - 64284364800.
#include <cstdint>
#include <ctime>

struct _SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;  // 1 to 12
    uint16_t wDayOfWeek;
    uint16_t wDay;  // 1 to 31
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

void _PlatTickInit();
uint32_t _PlatTickCount();
int64_t _PlatDayTick();
// Wall-clock milliseconds since 1970 (seconds x 1000 + microseconds / 1000).
int64_t _PlatWallMillis();
int32_t _PlatGameDayTick();
// The second recorded by _PlatTickInit (0 before it).
int64_t _PlatBootSecond();

long long PlatInitServerTime(long long serverSeconds);
long long PlatNowServerTime();
// Calendars in local time, kept per thread until that thread's next call.
struct tm* GetPlatServerCalendar();
struct tm* GetPlatLocalCalendar(long long* when);

unsigned long PlatSysTime2Long(const _SYSTEMTIME* time);
void PlatLong2SysTime(_SYSTEMTIME* time, unsigned long packed);
unsigned long PlatsDayBetweenSysTime(unsigned long from, unsigned long to);
unsigned long PlatsDayAddSysTime(unsigned long packed, long days);

void PlatSleep(unsigned milliseconds);

// Crash-record hooks; empty on this platform.
void SetCrashRecord();
bool SetSteamIdToCrashRecord(unsigned long long id);
