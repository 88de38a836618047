/*
 * Reads the platform clock for the game and does calendar arithmetic on times packed into one
 * integer. Tick counts are measured from a boot second and server time from an offset; both are
 * process-wide atomics that stay 0 until their init functions run, so those come first. The packed
 * form gives each month 31 slots, so values sort by date but their differences are not real days.
 * Day arithmetic therefore unpacks, goes through day numbers from 1970 and packs again.
 */
#include "Common/PlatClock.h"

#include <atomic>

#include "clock/Clock.h"

namespace {

std::atomic<int64_t> g_bootSecond{0};
std::atomic<int64_t> g_serverTimeOffset{0};

constexpr unsigned long kPackedBase = 64284364800ul;  // 2000-01-01 00:00:00 in the formula

// Days from 1970-01-01 of a Gregorian date (month 1 to 12; days past the month's end run on).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // January and February count with the year before, so a leap day ends its year and needs no
    // special case.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections keep a closing leap day in its own year: day 1460 gives 1459 / 365 = 3,
    // where 1460 / 365 would give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

struct Packed {
    unsigned long long year;
    unsigned month, day, hour, minute, second;
};

Packed unpack(unsigned long v) {
    Packed p;
    p.year = v / 32140800ul + 2000;
    p.month = static_cast<unsigned>((v / 2678400ul) % 12 + 1);
    p.day = static_cast<unsigned>((v / 86400ul) % 31 + 1);
    p.hour = static_cast<unsigned>((v / 3600ul) % 24);
    p.minute = static_cast<unsigned>((v / 60ul) % 60);
    p.second = static_cast<unsigned>(v % 60);
    return p;
}

unsigned long pack(unsigned long long year, unsigned long month, unsigned long day, unsigned long hour,
                   unsigned long minute, unsigned long second) {
    // The whole year 2000 and anything earlier packs to 0, which unpack reads as 2000-01-01
    // 00:00:00.
    if (year <= 2000) return 0;
    return ((((year * 12 + month) * 31 + day) * 24 + hour) * 60 + minute) * 60 + second - kPackedBase;
}

long long packedDayNumber(const Packed& p) {
    // Counting from the month's first day lets a slot such as 2001-02-31 run on to March 3.
    return daysFromCivil(static_cast<long long>(p.year), p.month, 1) + p.day - 1;
}

thread_local struct tm t_calendar;

}  // namespace

void _PlatTickInit() { g_bootSecond.store(platform::clock::wallSeconds(), std::memory_order_release); }

int64_t _PlatBootSecond() { return g_bootSecond.load(std::memory_order_acquire); }

uint32_t _PlatTickCount() {
    int64_t micros = platform::clock::wallMicros();
    uint32_t second = static_cast<uint32_t>(micros / 1000000);
    uint32_t boot = static_cast<uint32_t>(_PlatBootSecond());
    // Unsigned arithmetic wraps after about 49.7 days, so compare ticks by unsigned difference.
    // The boot time has no milliseconds, so the count may start anywhere from 0 to 999.
    return (second - boot) * 1000u + static_cast<uint32_t>((micros % 1000000) / 1000);
}

int64_t _PlatDayTick() { return platform::clock::wallSeconds(); }

int64_t _PlatWallMillis() { return platform::clock::wallMicros() / 1000; }

int32_t _PlatGameDayTick() {
    int64_t v = static_cast<int64_t>(static_cast<uint32_t>(platform::clock::wallSeconds())) - 1300000000;
    return v < 1 ? 1 : static_cast<int32_t>(v);
}

long long PlatInitServerTime(long long serverSeconds) {
    long long local = platform::clock::wallSeconds();
    g_serverTimeOffset.store(serverSeconds - local, std::memory_order_release);
    // Returns the local second the offset was taken against, not the server time.
    return local;
}

long long PlatNowServerTime() {
    return platform::clock::wallSeconds() + g_serverTimeOffset.load(std::memory_order_acquire);
}

struct tm* GetPlatServerCalendar() {
    time_t t = static_cast<time_t>(PlatNowServerTime());
    // Both calendar functions fill the same per-thread struct, so the next call on this thread
    // overwrites the result.
    return localtime_r(&t, &t_calendar);
}

struct tm* GetPlatLocalCalendar(long long* when) {
    time_t t = static_cast<time_t>(when != nullptr ? *when : platform::clock::wallSeconds());
    return localtime_r(&t, &t_calendar);
}

unsigned long PlatSysTime2Long(const _SYSTEMTIME* time) {
    if (time == nullptr) return 0;
    return pack(time->wYear, time->wMonth, time->wDay, time->wHour, time->wMinute, time->wSecond);
}

void PlatLong2SysTime(_SYSTEMTIME* time, unsigned long packed) {
    if (time == nullptr) return;
    Packed p = unpack(packed);
    time->wYear = static_cast<uint16_t>(p.year);
    time->wMonth = static_cast<uint16_t>(p.month);
    time->wDayOfWeek = 0;
    time->wDay = static_cast<uint16_t>(p.day);
    time->wHour = static_cast<uint16_t>(p.hour);
    time->wMinute = static_cast<uint16_t>(p.minute);
    time->wSecond = static_cast<uint16_t>(p.second);
    time->wMilliseconds = 0;
}

unsigned long PlatsDayBetweenSysTime(unsigned long from, unsigned long to) {
    // Time of day is ignored below: 23:59 to 00:01 the next day counts as 1.
    if (from >= to) return 0;
    long long days = packedDayNumber(unpack(to)) - packedDayNumber(unpack(from));
    return days > 0 ? static_cast<unsigned long>(days) : 0;
}

unsigned long PlatsDayAddSysTime(unsigned long packed, long days) {
    // Beyond about 27 billion years either way no packed time can hold the result.
    constexpr long kFarDays = 10000000000000L;
    // Keeps the addition below from overflowing.
    if (days > kFarDays || days < -kFarDays) return 0;
    Packed p = unpack(packed);
    long long y;
    unsigned m, d;
    civilFromDays(packedDayNumber(p) + days, y, m, d);
    if (y <= 2000 || y > 500000000000LL) return 0;
    return pack(static_cast<unsigned long long>(y), m, d, p.hour, p.minute, p.second);
}

void PlatSleep(unsigned milliseconds) {
    if (milliseconds == 0) return;
    // Widened first, because the product passes 32 bits above 4294967 ms.
    platform::clock::sleepMicros(static_cast<uint64_t>(milliseconds) * 1000);
}

void SetCrashRecord() {}

bool SetSteamIdToCrashRecord(unsigned long long) { return true; }
