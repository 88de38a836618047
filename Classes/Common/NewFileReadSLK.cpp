#include "Common/NewFileReadSLK.h"

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/GbkConvert.h"
#include "Common/TableFileRead.h"
#include "Common/UtilStr.h"

// Texts live in three kinds of places: the reader's text store (copied from the file while
// parsing), its conversion chunks (GBK texts of the store converted on first read) and single heap
// blocks (a text set through TSLKRow::SetValue, or converted from one). The byte in front of a
// text's tag tells them apart: kOwnedMark for a heap block, which the table frees; kInStoreMark for
// a GBK text of the store, which has its reader's address in the bytes before that; zero for the
// rest.
namespace {

constexpr char kOwnedMark = '\x5a';
constexpr char kInStoreMark = '\x01';
// In front of a text of the store: its reader's address, then the mark byte.
constexpr size_t kStorePrefix = sizeof(NewFileReadSLK*) + 1;
// Conversion chunks: the first holds 64 KB, each next one twice as much, up to 1 MB.
constexpr size_t kFirstChunk = size_t(64) << 10;
constexpr size_t kLastChunk = size_t(1) << 20;
constexpr char kTagGbk = 'G';
constexpr char kTagUtf8 = 'U';
char g_emptyText[1] = {0};
// Heap texts alive in all tables; while there are none, a release need not look at every cell.
std::atomic<size_t> g_ownedTexts{0};

enum : uint8_t { kNoNumber, kPlainStart, kSpaceStart, kLetterStart };

struct CharClass {
    bool number[256] = {};
    // How a text read as a number may start: kNoNumber, a digit, sign or '.' (kPlainStart), white
    // space (kSpaceStart), or the first letter of "inf" or "nan" (kLetterStart).
    uint8_t numberStart[256] = {};
    CharClass() {
        for (int c = '0'; c <= '9'; ++c) number[c] = true;
        number[int('+')] = number[int('-')] = number[int('.')] = number[int('E')] = number[int('e')] = true;
        for (char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '-', '.'})
            numberStart[static_cast<unsigned char>(c)] = kPlainStart;
        for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) numberStart[static_cast<unsigned char>(c)] = kSpaceStart;
        for (char c : {'i', 'I', 'n', 'N'}) numberStart[static_cast<unsigned char>(c)] = kLetterStart;
    }
};
const CharClass kClass;

inline bool isNum(unsigned char c) { return kClass.number[c]; }

// A heap text: mark, tag, `length` characters, NUL. Returns the pointer to the tag.
char* newOwnedText(char tag, const char* chars, size_t length) {
    char* block = static_cast<char*>(std::malloc(length + 3));
    if (!block) return nullptr;
    block[0] = kOwnedMark;
    block[1] = tag;
    if (length) std::memcpy(block + 2, chars, length);
    block[length + 2] = 0;
    g_ownedTexts.fetch_add(1, std::memory_order_relaxed);
    return block + 1;
}

void freeText(char* text) {
    if (text && text[-1] == kOwnedMark) {
        std::free(text - 1);
        g_ownedTexts.fetch_sub(1, std::memory_order_relaxed);
    }
}

// "\n" (backslash, n) becomes a newline, in place. Returns the new length.
size_t unescapeNewlines(char* s, size_t length) {
    char* hit = static_cast<char*>(std::memchr(s, '\\', length));
    if (!hit) return length;
    char* out = hit;
    const char* in = hit;
    const char* end = s + length;
    while (in < end) {
        if (in[0] == '\\' && in + 1 < end && in[1] == 'n') {
            *out++ = '\n';
            in += 2;
        } else {
            *out++ = *in++;
        }
    }
    *out = 0;
    return size_t(out - s);
}

const float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
const uint64_t kPow10u[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline char lower(char c) { return char(c | 0x20); }

// The float reading of [-] m / 10^fracDigits, m below 10^15: rounded as atof's double narrowed.
[[gnu::always_inline]] inline float decimalFloat(uint64_t m, int fracDigits, bool neg) {
    if (m < (1u << 24) && fracDigits == 0) {
        // A whole number below 2^24 is exact as a float (and the division by 1 is not worth its
        // latency).
        float f = float(m);
        return neg ? -f : f;
    }
    if (m < (1u << 24) && fracDigits <= 10) {
        // Both exact as floats: one float division rounds as atof's double narrowed does.
        float f = float(m) / kPow10f[fracDigits];
        return neg ? -f : f;
    }
    double d = double(m) / kPow10[fracDigits];
    return float(neg ? -d : d);
}

// The integer and float readings of a cell's characters (terminated), exactly as atoi and atof
// (narrowed) give them, without their undefined cases.
[[gnu::always_inline]] inline void readNumbers(const char* s, int32_t& asInt, float& asFloat) {
    const char c = s[0];
    const uint8_t start = kClass.numberStart[static_cast<unsigned char>(c)];
    if (start == kNoNumber) {
        asInt = 0;
        asFloat = 0.0f;
        return;
    }
    if (start == kPlainStart) {
        // Fast path: [sign] digits [. digits] with at most 15 significant digits. The mantissa
        // and the power of ten are exact in a double, so one division gives the correctly
        // rounded value, which is what atof gives.
        const char* p = s;
        bool neg = false;
        if (*p == '-' || *p == '+') neg = *p++ == '-';
        uint64_t m = 0;
        int intDigits = 0, fracDigits = 0;
        while (isDigit(*p) && intDigits < 15) {
            m = m * 10 + uint64_t(*p++ - '0');
            ++intDigits;
        }
        uint64_t intPart = m;
        if (*p == '.') {
            ++p;
            while (isDigit(*p) && intDigits + fracDigits < 15) {
                m = m * 10 + uint64_t(*p++ - '0');
                ++fracDigits;
            }
        }
        char next = *p;
        bool special = isDigit(next) || lower(next) == 'e' || lower(next) == 'x';
        if (intDigits + fracDigits > 0 && intDigits <= 9 && !special) {
            asInt = neg ? -int32_t(intPart) : int32_t(intPart);
            asFloat = decimalFloat(m, fracDigits, neg);
            return;
        }
    } else if (start == kLetterStart) {
        // Only "inf..." and "nan..." read as numbers among texts that start with a letter.
        asInt = 0;
        bool number = lower(c) == 'i' ? lower(s[1]) == 'n' && lower(s[2]) == 'f'
                                      : lower(s[1]) == 'a' && lower(s[2]) == 'n';
        asFloat = number ? boundedAtof(s) : 0.0f;
        return;
    }
    asInt = boundedAtoi(s);
    asFloat = boundedAtof(s);
}

// The resident tables.
std::vector<std::string>& residentNames() {
    static std::vector<std::string> names{"objTypeData.slk"};
    return names;
}
const char kResidentPrefix[] = "mutualObj_";

}  // namespace

std::map<int16_t, NewFileReadSLK*> NewFileReadSLK::m_sResidentList;

// ---- TSLKValue / TSLKRow -----------------------------------------------------------------------

char* TSLKValue::FirstString() {
    if (!cellText) return g_emptyText;
    if (cellText[0] == kTagGbk) {
        size_t length = std::strlen(cellText + 1);
        if (cellText[-1] == kInStoreMark) {
            // A text of a table's store converts into that table's chunks.
            NewFileReadSLK* owner;
            std::memcpy(&owner, cellText - kStorePrefix, sizeof owner);
            if (char* converted = owner->ConvertIntoChunk(cellText + 1, length)) {
                cellText = converted;
                return cellText + 1;
            }
        }
        char* block = static_cast<char*>(std::malloc(3 * length + 3));
        if (block) {
            g_ownedTexts.fetch_add(1, std::memory_order_relaxed);
            block[0] = kOwnedMark;
            block[1] = kTagUtf8;
            gbkToUtf8Into(cellText + 1, length, block + 2, 3 * length + 1);
            freeText(cellText);
            cellText = block + 1;
        }
    }
    return cellText + 1;
}

bool TSLKRow::SetValue(unsigned column, TSLKValue* value) {
    TSLKValue& cell = cells[column];
    cell.cellInt = value ? value->cellInt : 0;
    cell.cellFloat = value ? value->cellFloat : 0.0f;
    char* old = cell.cellText;
    cell.cellText = nullptr;
    if (value && value->cellText) {
        const char* src = value->cellText;
        size_t length = std::strlen(src + 1);
        char* copy = newOwnedText(src[0], src + 1, length);
        if (copy) {
            unescapeNewlines(copy + 1, length);
            cell.cellText = copy;
        }
    }
    freeText(old);
    return true;
}

// The UTF-8 form of a GBK text of the store, tagged, in the table's chunks (freed with the table).
inline char* NewFileReadSLK::ConvertIntoChunk(const char* gbk, size_t length) {
    const size_t need = 3 * length + 2;  // the tag, the longest form and its NUL
    if (need > chunkLeft) {
        // A chunk: the address of the one before, a zero byte (so no text starts behind a mark),
        // the texts.
        constexpr size_t head = sizeof(char*) + 1;
        size_t size = chunks ? chunkLast * 2 : kFirstChunk;
        if (size > kLastChunk) size = kLastChunk;
        chunkLast = size;
        if (size < need + head) size = need + head;
        char* chunk = static_cast<char*>(std::malloc(size));
        if (!chunk) return nullptr;
        std::memcpy(chunk, &chunks, sizeof chunks);
        chunk[head - 1] = 0;
        chunks = chunk;
        chunkAt = chunk + head;
        chunkLeft = size - head;
    }
    char* text = chunkAt;
    text[0] = kTagUtf8;
    const size_t made = gbkToUtf8IntoWithRoom(gbk, length, text + 1) + 2;
    chunkAt += made;
    chunkLeft -= made;
    return text;
}

// ---- life cycle --------------------------------------------------------------------------------

NewFileReadSLK::NewFileReadSLK() = default;

NewFileReadSLK::~NewFileReadSLK() { ReleaseMemory(); }

void NewFileReadSLK::FreeTable() {
    if (cellBlock && g_ownedTexts.load(std::memory_order_relaxed) != 0) {
        size_t n = size_t(rowsCap) * stride;
        for (size_t i = 0; i < n; ++i) freeText(cellBlock[i].cellText);
    }
    std::free(cellBlock);
    cellBlock = nullptr;
    stride = rowsCap = 0;
    keyColumn = -1;
    groupEnds.clear();
    delete[] rows;
    rows = nullptr;
    delete[] columnNames;
    columnNames = nullptr;
    std::free(textStore);
    textStore = nullptr;
    textStoreSize = textStoreUsed = 0;
    while (char* chunk = chunks) {
        std::memcpy(&chunks, chunk, sizeof chunks);
        std::free(chunk);
    }
    chunkAt = nullptr;
    chunkLeft = chunkLast = 0;
    parsedCells.clear();
    parsedCells.shrink_to_fit();
    keyIndex.clear();
    rowCount = columnCount = 0;
    cursorRow = 0;
    curY = curX = skippedRows = lastCellRow = tableRows = 0;
    rowLimit = UINT32_MAX;
    arrayCursor = nullptr;
    arrayJoin[0] = 0;
}

void NewFileReadSLK::ReleaseMemory() {
    FreeTable();
    keyColumnName = nullptr;
}

bool NewFileReadSLK::LoadFromFile(const char* path, const char* keyColumn) {
    ReleaseMemory();
    unsigned size = 0;
    unsigned char* data = TableFileRead(path, &size);
    if (!data) return false;
    keyColumnName = keyColumn;
    unsigned skip = 0;
    if (size >= 4 && std::memcmp(data, "UTF8", 4) == 0) {
        skip = 4;
        charsetConvert = false;
    } else {
        charsetConvert = true;
    }
    bool ok = GetInfoFromMemory(data + skip, size - skip);
    keyColumnName = nullptr;
    std::free(data);
    return ok;
}

// ---- parsing -----------------------------------------------------------------------------------

int NewFileReadSLK::GetLineKeyType(const char* line, const char* end) {
    if (!line || line >= end || *line == 0) return 4;
    if (line[0] == 'F' && line + 1 < end && line[1] == ';') return 1;
    if (line[0] == 'C' && line + 1 < end && line[1] == ';') return 2;
    if (line[0] == 'E') return 3;
    return 0;
}

int NewFileReadSLK::GetValueType(char letter) {
    switch (letter) {
        case 'X': return 1;
        case 'Y': return 2;
        case 'K': return 3;
        default: return 0;
    }
}

bool NewFileReadSLK::IsNumberChar(char c) { return isNum(static_cast<unsigned char>(c)); }

bool NewFileReadSLK::GetInfoFromMemory(void* data, unsigned size) {
    if (!data) return false;
    FreeTable();
    // The data ends at `size` bytes or at a zero byte before that; the record loop watches for
    // the zero byte itself, so the bytes are read once.
    const char* begin = static_cast<const char*>(data);
    const char* end = begin + size;

    // Every kept character comes from a field at least as long as itself plus its tag and NUL,
    // so the file's length (and a leading pad byte) bounds the store; on top, a text's prefix.
    // A text line of n characters spans at least n + 5 bytes of the file ("C;K\"", the characters,
    // the line end) and takes n + 2 + kStorePrefix in the store, so three times the file's length
    // is room enough. Pages that no text reaches are never touched.
    const size_t bytes = size_t(end - begin);
    textStoreSize = bytes <= (SIZE_MAX - 16) / 3 ? 3 * bytes + 16 : SIZE_MAX;
    textStore = static_cast<char*>(std::malloc(textStoreSize));
    if (!textStore) {
        textStoreSize = 0;
        return true;
    }
    textStore[0] = 0;
    textStoreUsed = 1;
    bytesLeft = size_t(end - begin);
    ParseRecords(begin, end);
    BuildTable();
    return true;
}

namespace {
// Non-zero when some byte of v equals b. The lowest flagged byte is always a true match (false
// flags can only follow a true one).
inline uint64_t hasByte(uint64_t v, char b) {
    uint64_t x = v ^ (0x0101010101010101ull * static_cast<unsigned char>(b));
    return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

// How many of the eight bytes in v (the first in the lowest byte) are digits before the first
// that is not. Carries and borrows only run from a byte that is not a digit into the bytes after
// it, so the bytes up to the first such byte are judged exactly.
inline unsigned leadingDigits(uint64_t v) {
    uint64_t other = ((v + 0x4646464646464646ull) | (v - 0x3030303030303030ull)) & 0x8080808080808080ull;
    return other ? unsigned(__builtin_ctzll(other)) / 8 : 8;
}

// The value of the first n (1..8) bytes of v, all digits.
inline uint32_t digitsValue(uint64_t v, unsigned n) {
    v -= 0x3030303030303030ull;
    v <<= 8 * (8 - n);  // the digits to the top, zeros in front
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    return uint32_t(v);
}

// The value of the first n (1..4) bytes of v, all digits: the cheaper form for row and column
// numbers.
[[gnu::always_inline]] inline uint32_t smallDigitsValue(uint32_t v, unsigned n) {
    v -= 0x30303030u;
    v <<= 8 * (4 - n);      // the digits to the top, zeros in front
    v = v * 10 + (v >> 8);  // bytes 0 and 2: the two pairs
    return (v & 0xff) * 100 + ((v >> 16) & 0xff);
}

inline uint64_t load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// The two bytes at p as one number, the first in the low byte, for comparing with pair().
inline uint16_t load2(const char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
    return v;
}
constexpr uint16_t pair(char first, char second) {
    return uint16_t(static_cast<unsigned char>(first) | static_cast<unsigned char>(second) << 8);
}

// The first bytes of the record "C;X<n>;K" for each zero-based column (n one more), to be compared
// at once with the eight bytes at a record's start: the bytes, the mask of those compared, how
// many.
struct NextCellHead {
    uint64_t bytes = 0, mask = 0;
    unsigned length = 0;
};
struct NextCellHeads {
    NextCellHead at[NewFileReadSLK::kMaxColumn + 1];
    // Made by the compiler: the column number's digits between "C;X" and ";K".
    constexpr NextCellHeads() {
        for (unsigned column = 0; column <= NewFileReadSLK::kMaxColumn; ++column) {
            char head[8] = {'C', ';', 'X'};
            unsigned n = 3;
            const unsigned number = column + 1;  // at most 201: "C;X201;K" is the longest, 8 bytes
            if (number >= 100) head[n++] = char('0' + number / 100);
            if (number >= 10) head[n++] = char('0' + number / 10 % 10);
            head[n++] = char('0' + number % 10);
            head[n++] = ';';
            head[n++] = 'K';
            NextCellHead& h = at[column];
            h.length = n;
            for (unsigned i = 0; i < n; ++i) {
                h.bytes |= uint64_t(static_cast<unsigned char>(head[i])) << (8 * i);
                h.mask |= uint64_t(0xff) << (8 * i);
            }
        }
    }
};
constexpr NextCellHeads kNextCells;
constexpr uint64_t packed(const char* head) {
    uint64_t v = 0;
    for (unsigned i = 0; head[i]; ++i) v |= uint64_t(static_cast<unsigned char>(head[i])) << (8 * i);
    return v;
}
static_assert(kNextCells.at[0].bytes == packed("C;X1;K") && kNextCells.at[0].length == 6);
static_assert(kNextCells.at[41].bytes == packed("C;X42;K") && kNextCells.at[41].mask == 0x00ffffffffffffffull);
static_assert(kNextCells.at[200].bytes == packed("C;X201;K") && kNextCells.at[200].mask == ~0ull);

// The row or column number of a Y or X field: the run of number characters read like atoi (at
// most 63 kept), minus one. Unsigned: a number of 0 (or none, or a negative one) lands far out
// of range.
inline uint32_t zeroBasedIndex(const char* run, size_t n) {
    if (n > 0 && n <= 5) {
        uint32_t value = 0;
        size_t i = 0;
        for (; i < n && isDigit(run[i]); ++i) value = value * 10 + uint32_t(run[i] - '0');
        if (i == n) return value - 1u;
    }
    return uint32_t(boundedAtoi(run, n < NewFileReadSLK::kMaxNumber ? n : NewFileReadSLK::kMaxNumber)) - 1u;
}
}  // namespace

// The record loop. Its state lives in locals: the text copies write through char pointers, which
// could alias any member, so members would be reread after every copy.
void NewFileReadSLK::ParseRecords(const char* begin, const char* end) {
    uint32_t y = 0, x = 0, skipped = 0, lastRow = 0;
    uint32_t rowsSeen = 0, cols = 0;
    // The store's next free byte and its end.
    char* storeAt = textStore + textStoreUsed;
    char* const storeEnd = textStore + textStoreSize;
    const bool convert = charsetConvert;
    TSLKValue* block = nullptr;
    uint32_t blockStride = 0, blockRows = 0;
    int64_t key = -1;
    bool started = false;

    // The block is made unzeroed and zeroed as its rows fill: the cells before (fillRow, fillX),
    // row after row, are all set, written or zeroed. fillX is also one more than the last column
    // stored in fillRow, so cols need not count that row's cells: the width is the larger of the
    // two.
    uint32_t fillRow = 0, fillX = 0;

    auto sync = [&] {
        textStoreUsed = size_t(storeAt - textStore);
        tableRows = rowsSeen;
        columnCount = cols > fillX ? cols : fillX;
        curY = y;
        curX = x;
        skippedRows = skipped;
        lastCellRow = lastRow;
    };
    // The data row the last cell was stored in and its cells, while the block stays where it is
    // and no cell has gone to a later row (so rowY is the last row, when set).
    uint32_t rowY = UINT32_MAX;
    TSLKValue* rowCells = nullptr;
    auto reload = [&] {
        block = cellBlock;
        blockStride = stride;
        blockRows = rowsCap;
        key = keyColumn;
        rowY = UINT32_MAX;
    };
    // A cell in the row of the cell before, in a column the block has and not the key: accept and
    // pushRead would take it into rowCells[x] and change nothing else but the width.
    auto inStoredRow = [&]() __attribute__((always_inline))->bool {
        return y == rowY && x < blockStride && int64_t(x) != key;
    };
    auto zeroCells = [](TSLKValue* from, size_t count) {
        std::memset(static_cast<void*>(from), 0, count * sizeof *from);
    };
    auto fillInRow = [&](uint32_t column) __attribute__((always_inline)) {
        if (column < fillX) return;
        if (column > fillX) zeroCells(rowCells + fillX, column - fillX);
        fillX = column + 1;
    };
    auto storeInRow = [&](char* text, int32_t asInt, float asFloat) __attribute__((always_inline)) {
        fillInRow(x);
        TSLKValue& dst = rowCells[x];
        dst.cellInt = asInt;
        dst.cellFloat = asFloat;
        dst.cellText = text;
    };
    // Whether a cell at (y, x) is taken, and its table row.
    auto accept = [&](uint32_t & tableRow) __attribute__((always_inline))->bool {
        if (y > kMaxRow || x > kMaxColumn) return false;
        // A cell that goes back to an earlier row would land before the rows already numbered.
        if (y < lastRow) return false;
        if (y > lastRow + 1) skipped += y - lastRow - 1;
        if (y != lastRow) rowY = UINT32_MAX;  // a new row: no cell of it stored yet
        lastRow = y;
        tableRow = y - skipped;
        return true;
    };
    auto pushRead = [&](uint32_t tableRow, char* text, size_t length, bool backslash, int32_t asInt, float asFloat)
        __attribute__((always_inline)) {
        char* chars = tableRow != 0 ? text + 1 : text;
        if (tableRow == 0) {
            parsedCells.push_back(_TSLKValue{0, x, asInt, asFloat, text});
            if (rowsSeen == 0) rowsSeen = 1;
            if (x + 1 > cols) cols = x + 1;
            return;
        }
        uint32_t r = tableRow - 1;
        if (!started || r >= blockRows || x >= blockStride) {
            sync();
            if (!started) StartData(x);
            started = true;
            bool room = r < rowsCap && x < stride;
            if (!room) room = GrowCells(r + 1, x + 1);
            reload();
            if (!room) return;
        }
        if (backslash) unescapeNewlines(chars, length);
        rowY = y;
        rowCells = block + size_t(r) * blockStride;
        if (r != fillRow) {
            // Rows only go on: the rest of fillRow and any row between are zeroed at once.
            TSLKValue* from = block + size_t(fillRow) * blockStride + fillX;
            zeroCells(from, size_t(rowCells - from));
            if (fillX > cols) cols = fillX;
            fillRow = r;
            fillX = 0;
        }
        fillInRow(x);
        TSLKValue& dst = rowCells[x];
        dst.cellInt = asInt;
        dst.cellFloat = asFloat;
        dst.cellText = text;  // in the store: nothing to free when a later cell replaces it
        if (x == key) {
            auto it = keyIndex.try_emplace(asInt, r).first;
            groupEnds[it->second] = r;
        }
        if (tableRow + 1 > rowsSeen) rowsSeen = tableRow + 1;  // the width: in fillX
    };
    auto push = [&](uint32_t tableRow, char* text, size_t length, bool backslash) __attribute__((always_inline)) {
        int32_t asInt;
        float asFloat;
        readNumbers(tableRow != 0 ? text + 1 : text, asInt, asFloat);
        pushRead(tableRow, text, length, backslash, asInt, asFloat);
    };

    // The usual number cell: digits [. digits], at most 16 characters, read and copied at once.
    // False (and nothing done) for anything else, which takes the general way.
    // With `roomKnown` the caller has checked that 17 bytes of data follow `at`.
    auto readPlainNumber = [&](const char*& at, bool roomKnown) __attribute__((always_inline))->bool {
        if ((!roomKnown && end - at < 17) || storeEnd - storeAt < 18 || !isDigit(*at)) return false;
        const uint64_t head = load8(at);
        const unsigned intDigits = leadingDigits(head);
        if (intDigits == 8 && isNum(static_cast<unsigned char>(at[8]))) return false;
        const uint32_t intPart = intDigits <= 4 ? smallDigitsValue(uint32_t(head), intDigits)
                                                : digitsValue(head, intDigits);
        uint64_t m = intPart;
        unsigned length = intDigits, fracDigits = 0;
        if (at[intDigits] == '.') {
            const uint64_t tail = load8(at + intDigits + 1);
            fracDigits = leadingDigits(tail);
            length = intDigits + 1 + fracDigits;
            if (fracDigits == 0 || length > 16) return false;
            m = m * kPow10u[fracDigits] +
                (fracDigits <= 4 ? smallDigitsValue(uint32_t(tail), fracDigits) : digitsValue(tail, fracDigits));
        }
        if (isNum(static_cast<unsigned char>(at[length]))) return false;
        uint32_t tableRow;
        if (inStoredRow()) {
            char* text = storeAt;
            text[0] = kTagUtf8;
            std::memcpy(text + 1, at, 16);  // the store has room for 16
            text[1 + length] = 0;
            storeAt += size_t(length) + 2;
            storeInRow(text, int32_t(intPart), decimalFloat(m, int(fracDigits), false));
        } else if (accept(tableRow)) {
            char* text = storeAt;
            char* chars = text;
            if (tableRow != 0) *chars++ = kTagUtf8;  // digits need no conversion
            std::memcpy(chars, at, 16);              // the store has room for 16
            chars[length] = 0;
            storeAt = chars + length + 1;
            pushRead(tableRow, text, length, false, int32_t(intPart), decimalFloat(m, int(fracDigits), false));
        }
        at += length;
        return true;
    };

    // Passes over the rest of a line; false at the end of the data (a zero byte included).
    auto skipLine = [&](const char*& from) -> bool {
        const char* nl = static_cast<const char*>(std::memchr(from, '\n', size_t(end - from)));
        const char* stop = nl ? nl : end;
        if (std::memchr(from, 0, size_t(stop - from)) || !nl) return false;
        from = nl + 1;
        return true;
    };

    // A text value, p at its opening quote: it runs to the end of its line, where p is left.
    // `knownStored`: std::true_type when the caller has found the cell in the stored row.
    auto readText = [&](const char*& p, auto knownStored) __attribute__((always_inline)) {
        const char* src = p + 1;
        uint32_t tableRow = 1;  // in the stored row: a data row
        const bool storedRow = decltype(knownStored)::value || inStoredRow();
        // A data row's text has room for the prefix in front (written once the text is
        // known to be GBK).
        if ((!storedRow && !accept(tableRow)) || size_t(storeEnd - storeAt) < 2 + (tableRow != 0 ? kStorePrefix : 0)) {
            p = src;
            if (!skipLine(p)) p = end;
            return;
        }
        if (tableRow != 0) storeAt += kStorePrefix;
        char* text = storeAt;
        char* chars = text + (tableRow != 0 ? 1 : 0);
        // The bytes are copied in blocks (48 at first, then 16, then 8 near the end of the data or
        // of the room) up to the first byte that needs a look: the line end, ';', '\r', the zero
        // byte (and, in the vector blocks, the other control bytes up to '\r'), which the byte
        // step below handles. Bytes above 0x7f and backslashes are only noted.
        size_t n = 0;
        uint64_t highBits = 0;
        bool backslash = false, lastKeptSemicolon = false;
        const char* q = src;
        size_t limit;  // the characters kept at most (set after the head, which keeps fewer)
#if defined(__SSE2__)
        const char* blocksEnd;
        // The blocks copied whole, gathered: their high bits and their backslashes.
        __m128i highBlocks = _mm_setzero_si128(), slashBlocks = _mm_setzero_si128();
        if (end - src >= 97 && storeEnd - chars >= 97) {
            // Most texts end within 48 bytes: those at once, up to the first stop, and the loop
            // below goes on from there unless it is the line end. At most 97 bytes are read here
            // and 96 copied (with a ";;"), all inside the data and the room, and fewer kept than
            // a text keeps.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(chars), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(chars + 16), b);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(chars + 32), c);
            auto stopsOf = [](__m128i v) {
                return uint64_t(unsigned(_mm_movemask_epi8(_mm_or_si128(
                    _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8('\r')), v), _mm_cmpeq_epi8(v, _mm_set1_epi8(';'))))));
            };
            auto highOf = [](__m128i v) { return uint64_t(unsigned(_mm_movemask_epi8(v))); };
            auto slashesOf = [](__m128i v) {
                return uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
            };
            const uint64_t stop = stopsOf(a) | stopsOf(b) << 16 | stopsOf(c) << 32;
            const unsigned at = stop ? unsigned(__builtin_ctzll(stop)) : 48u;
            const uint64_t highs = highOf(a) | highOf(b) << 16 | highOf(c) << 32;
            const uint64_t slashes = slashesOf(a) | slashesOf(b) << 16 | slashesOf(c) << 32;
            n = at;
            q += at;
            // The text ends within these bytes (or right after them) at the line end, or after a
            // '\r' or a ";;" (one ';' of the text): `judged` bytes are the text's, judged for high
            // bits and backslashes.
            unsigned judged = at;
            bool ended = false;
            if (*q == '\n') {  // with no stop in the 48, the byte after them (inside the data)
                ++q;
                ended = true;
            } else if (at < 47) [[unlikely]] {
                if (q[0] == '\r' && q[1] == '\n') {  // "\r\n": the '\r' goes
                    q += 2;
                    ended = true;
                } else if (q[0] == ';' && at < 46 && q[1] == ';' && (stop >> (at + 2))) {
                    // When the next stop is the line end, the rest of the text moves one byte
                    // down behind the kept ';' (48 bytes read after the pair and copied).
                    const unsigned lineEnd = at + 2 + unsigned(__builtin_ctzll(stop >> (at + 2)));
                    if (src[lineEnd] == '\n') {
                        for (unsigned k = 0; k < 48; k += 16)
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(chars + at + 1 + k),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 2 + k)));
                        judged = lineEnd;
                        n = lineEnd - 1;
                        q = src + lineEnd + 1;
                        ended = true;
                    }
                }
            }
            const uint64_t keep = (uint64_t(1) << judged) - 1u;
            if (highs & keep) highBits |= 0x80;
            if (slashes & keep) backslash = true;
            if (ended) goto textRead;  // no block of the loop below was read
        }
#endif
        // The rest of the text, in blocks and bytes.
        limit = size_t(storeEnd - text) - 2;
        if (limit > kMaxText) limit = kMaxText;
#if defined(__SSE2__)
        // No more than `limit` bytes are read in blocks, so a block's copy always fits (no more
        // is kept than read).
        blocksEnd = src + (size_t(end - src) < limit ? size_t(end - src) : limit);
#endif
        while (q < end) {
            bool atStop = false;
#if defined(__SSE2__)
            // Sixteen bytes at a time while they and their copy fit.
            while (blocksEnd - q >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                // The line end, '\r', the zero byte and the other control bytes up to '\r' stop a
                // block (the byte loop below keeps those others), and so does ';'.
                const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8('\r')), v),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8(';')));
                const unsigned stop = unsigned(_mm_movemask_epi8(stops));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(chars + n), v);
                if (!stop) {
                    highBlocks = _mm_or_si128(highBlocks, v);
                    slashBlocks = _mm_or_si128(slashBlocks, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
                    lastKeptSemicolon = false;
                    n += 16;
                    q += 16;
                    continue;
                }
                const unsigned at = unsigned(__builtin_ctz(stop));
                const unsigned keep = (1u << at) - 1u;
                if (unsigned(_mm_movemask_epi8(v)) & keep) highBits |= 0x80;
                if (unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))) & keep) backslash = true;
                if (at) lastKeptSemicolon = false;
                n += at;
                q += at;
                if (*q == ';' && !lastKeptSemicolon && q + 1 < end) {
                    // A ';' that is kept (copied with the block already); a second one
                    // right after it is the first's escape and passed over.
                    ++n;
                    lastKeptSemicolon = q[1] != ';';
                    q += lastKeptSemicolon ? 1 : 2;
                    continue;
                }
                atStop = true;
                break;
            }
#endif
            while (!atStop && q + 8 <= end && n + 8 <= limit) {
                uint64_t v;
                std::memcpy(&v, q, 8);
                uint64_t stop = hasByte(v, '\n') | hasByte(v, ';') | hasByte(v, '\r') | hasByte(v, 0);
                std::memcpy(chars + n, &v, 8);
                if (stop) {
                    size_t at = size_t(__builtin_ctzll(stop)) / 8;
                    if (at) {
                        uint64_t keep = ~0ull >> (64 - 8 * at);
                        highBits |= v & keep;
                        if (hasByte(v & keep, '\\')) backslash = true;
                        lastKeptSemicolon = false;
                        n += at;
                        q += at;
                    }
                    break;
                }
                highBits |= v;
                if (hasByte(v, '\\')) backslash = true;
                n += 8;
                q += 8;
                lastKeptSemicolon = false;
            }
            if (q >= end) break;
            char c = *q++;
            if (c == '\n') break;
            if (c == 0) {  // the end of the data
                q = end;
                break;
            }
            if (c == '\r') {  // a '\r' is never kept
                lastKeptSemicolon = false;
                continue;
            }
            if (c == ';') {
                if (lastKeptSemicolon) {  // ";;" in the file is one ';' of the text
                    lastKeptSemicolon = false;
                    continue;
                }
                lastKeptSemicolon = true;
            } else {
                lastKeptSemicolon = false;
            }
            if (n < limit) {
                chars[n++] = c;
                highBits |= static_cast<unsigned char>(c);
                if (c == '\\') backslash = true;
            }
        }
#if defined(__SSE2__)
        if (_mm_movemask_epi8(highBlocks)) highBits |= 0x80;
        if (_mm_movemask_epi8(slashBlocks)) backslash = true;
    textRead:
#endif
        if (n > 0 && chars[n - 1] == '"') --n;  // the closing quote
        chars[n] = 0;
        if (tableRow != 0) {
            if (convert && (highBits & 0x8080808080808080ull)) {
                text[0] = kTagGbk;
                NewFileReadSLK* const self = this;
                std::memcpy(text - kStorePrefix, &self, sizeof self);
                text[-1] = kInStoreMark;
            } else {
                text[0] = kTagUtf8;
                text[-1] = 0;
            }
        }
        storeAt = chars + n + 1;
        if (storedRow) {
            int32_t asInt;
            float asFloat;
            readNumbers(chars, asInt, asFloat);
            if (backslash) unescapeNewlines(chars, n);
            storeInRow(text, asInt, asFloat);
        } else {
            push(tableRow, text, n, backslash);
        }
        p = q;
    };

    // On to the next ';' of the record (true), or past the end of its line or to the end of the
    // data (false).
    auto toFieldEnd = [&](const char*& at) __attribute__((always_inline))->bool {
        while (at < end && *at != ';' && *at != '\n' && *at != 0) ++at;
        if (at >= end || *at == 0) {
            at = end;
            return false;
        }
        if (*at == '\n') {
            ++at;
            return false;
        }
        return true;
    };

    const char* p = begin;
    // The records that start before this have 64 bytes ahead.
    const char* const straightEnd = end - begin >= 64 ? end - 63 : begin;
    while (p < end) {
        bool straight = false;
        if (p < straightEnd) {
            const uint64_t head = load8(p);
            const uint32_t nextX = x + 1;
            if (nextX <= kMaxColumn && (head & kNextCells.at[nextX].mask) == kNextCells.at[nextX].bytes) {
                // The usual record of a row after its first cell: "C;X<the column after the
                // last>;K".
                x = nextX;
                p += kNextCells.at[nextX].length - 2;  // at the ';' in front of the K field
                straight = true;
            } else if (uint16_t(head) == pair('C', ';')) {
                ++p;  // at the ';' in front of the first field
                // Else the usual record goes on "Y<digits>;X<digits>;" or "X<digits>;": those
                // fields straight, as the loop below reads them, leaving p at the ';' after them.
                for (char letter : {'Y', 'X'}) {
                    if (p[1] != letter) continue;
                    const uint64_t v = load8(p + 2);
                    const unsigned n = leadingDigits(v);
                    if (n - 1 > 4 || p[2 + n] != ';') break;
                    (letter == 'Y' ? y : x) = (n <= 4 ? smallDigitsValue(uint32_t(v), n) : digitsValue(v, n)) - 1u;
                    p += 2 + n;
                }
                straight = true;
            }
        }
        if (straight) {
            // Then the usual value: a text, or a number and the line end or the next field after it.
            // The 64 bytes ahead of the record hold every load of its first fields and of the
            // number after them.
            if (load2(p + 1) == pair('K', '"')) {
                p += 2;
                if (inStoredRow()) readText(p, std::true_type{});
                else readText(p, std::false_type{});
                continue;
            }
            const char* at = p + 2;
            if (p[1] == 'K' && readPlainNumber(at, true)) {
                if (*at == '\n') {
                    p = at + 1;
                    continue;
                }
                p = at;
                if (!toFieldEnd(p)) continue;
            }
        } else {
            char kind = *p;
            if (!((kind == 'C' || kind == 'F') && p + 1 < end && p[1] == ';')) {
                if (kind == 'E' || kind == 0 || !skipLine(p)) break;
                continue;
            }
            ++p;  // at the ';' in front of the first field
        }
        for (;;) {
            ++p;  // past the ';'
            if (p >= end) break;
            char letter = *p;
            if (letter == '\n') {
                ++p;
                break;
            }
            if (letter == 0) {
                p = end;
                break;
            }
            if (letter == ';') continue;  // an empty field: the next one starts here
            ++p;
            if (letter == 'Y' || letter == 'X') {
                uint32_t index;
                unsigned n = end - p >= 8 ? leadingDigits(load8(p)) : 0;
                if (n >= 1 && n <= 5 && !isNum(static_cast<unsigned char>(p[n]))) {
                    // Up to five digits and the end of the run: the number at once.
                    index = digitsValue(load8(p), n) - 1u;
                    p += n;
                } else {
                    const char* run = p;
                    while (p < end && isNum(static_cast<unsigned char>(*p))) ++p;
                    index = zeroBasedIndex(run, size_t(p - run));
                }
                if (letter == 'Y') y = index;
                else x = index;
            } else if (letter == 'K' && p < end && *p == '"') {
                readText(p, std::false_type{});
                break;
            } else if (letter == 'K' && p < end && isNum(static_cast<unsigned char>(*p))) {
                if (!readPlainNumber(p, false)) {
                    const char* run = p;
                    while (p < end && isNum(static_cast<unsigned char>(*p))) ++p;
                    uint32_t tableRow;
                    size_t length = size_t(p - run);
                    if (length > kMaxNumber) length = kMaxNumber;
                    if (accept(tableRow) && length + 2 <= size_t(storeEnd - storeAt)) {
                        char* text = storeAt;
                        char* chars = text;
                        if (tableRow != 0) *chars++ = kTagUtf8;  // digits need no conversion
                        std::memcpy(chars, run, length);
                        chars[length] = 0;
                        storeAt = chars + length + 1;
                        push(tableRow, text, length, false);
                    }
                }
            }
            if (!toFieldEnd(p)) break;
        }
    }
    if (block && fillX < blockStride) zeroCells(block + size_t(fillRow) * blockStride + fillX, blockStride - fillX);
    sync();
}

// The first data cell: the name row is complete, so the key column and the width are known.
void NewFileReadSLK::StartData(uint32_t column) {
    if (keyColumnName)
        for (const _TSLKValue& name : parsedCells)
            if (std::strncmp(keyColumnName, name.cellText, kNameSize - 1) == 0 &&
                std::strlen(keyColumnName) < kNameSize)
                keyColumn = name.column;
    uint32_t width = columnCount > column + 1 ? columnCount : column + 1;
    // Room for as many rows as the rest of the data could hold (a row takes at least 5 bytes);
    // zeroed pages that no row reaches are never touched.
    size_t rowsGuess = bytesLeft / 5 + 1;
    if (rowsGuess > kMaxRow) rowsGuess = kMaxRow;
    GrowCells(uint32_t(rowsGuess), width);
}

// Makes room for `needRows` rows of `needColumns` cells; the width at least doubles when it
// grows, so a file that widens row after row costs few moves.
bool NewFileReadSLK::GrowCells(uint32_t needRows, uint32_t needColumns) {
    uint32_t newStride = stride, newRows = rowsCap;
    if (needColumns > newStride) {
        newStride = stride ? stride * 2 : needColumns;
        if (newStride < needColumns) newStride = needColumns;
        if (newStride > kMaxColumn + 1) newStride = kMaxColumn + 1;
    }
    if (needRows > newRows) {
        newRows = rowsCap ? rowsCap * 2 : needRows;
        if (newRows < needRows) newRows = needRows;
        if (newRows > kMaxRow) newRows = kMaxRow;
    }
    if (newStride == stride && newRows == rowsCap) return needRows <= rowsCap && needColumns <= stride;
    // The first block is zeroed by the parser as its rows fill; a grown one is made zeroed, so the
    // columns it adds to the rows moved into it are set.
    const size_t cells = size_t(newRows) * newStride;
    auto* block = static_cast<TSLKValue*>(cellBlock ? std::calloc(cells, sizeof(TSLKValue))
                                                    : std::malloc(cells * sizeof(TSLKValue)));
    if (!block) return false;
    uint32_t usedRows = tableRows > 1 ? tableRows - 1 : 0;
    if (usedRows > rowsCap) usedRows = rowsCap;
    for (uint32_t r = 0; r < usedRows; ++r)
        for (uint32_t c = 0; c < stride; ++c) {
            const TSLKValue& from = cellBlock[size_t(r) * stride + c];
            TSLKValue& to = block[size_t(r) * newStride + c];
            to.cellInt = from.cellInt;
            to.cellFloat = from.cellFloat;
            to.cellText = from.cellText;
        }
    std::free(cellBlock);
    cellBlock = block;
    stride = newStride;
    rowsCap = newRows;
    groupEnds.resize(newRows, 0);
    return needRows <= rowsCap && needColumns <= stride;
}

void NewFileReadSLK::BuildTable() {
    if (tableRows < 2 || columnCount == 0) {
        // No data row was kept: a block made for one holds nothing set.
        std::free(cellBlock);
        cellBlock = nullptr;
        stride = rowsCap = 0;
    }
    if (columnCount == 0) {
        parsedCells.clear();
        rowCount = 0;
        return;
    }
    rowCount = tableRows - 1;
    columnNames = new char[columnCount][kNameSize];
    for (uint32_t i = 0; i < columnCount; ++i) std::snprintf(columnNames[i], kNameSize, "Column%03u", i);
    for (const _TSLKValue& cell : parsedCells)
        if (cell.cellText) std::snprintf(columnNames[cell.column], kNameSize, "%s", cell.cellText);
    parsedCells.clear();
    if (rowCount == 0) return;
    // Rows sit `columnCount` cells apart from here on; close up a wider block in place.
    if (stride != columnCount) {
        for (uint32_t r = 0; r < rowCount; ++r)
            for (uint32_t c = 0; c < columnCount; ++c) {
                const TSLKValue& from = cellBlock[size_t(r) * stride + c];
                TSLKValue& to = cellBlock[size_t(r) * columnCount + c];
                to.cellInt = from.cellInt;
                to.cellFloat = from.cellFloat;
                to.cellText = from.cellText;
            }
        size_t used = size_t(rowCount) * columnCount, all = size_t(rowsCap) * stride;
        for (size_t i = used; i < all; ++i) cellBlock[i].cellText = nullptr;
    }
    // Keep only the rows the table has.
    rowsCap = rowCount;
    stride = columnCount;
    if (void* shrunk = std::realloc(cellBlock, size_t(rowCount) * columnCount * sizeof(TSLKValue)))
        cellBlock = static_cast<TSLKValue*>(shrunk);
    rows = new TSLKRow[rowCount];
    for (uint32_t r = 0; r < rowCount; ++r) {
        rows[r].cells = cellBlock + size_t(r) * columnCount;
        rows[r].groupEnd = groupEnds[r];
    }
    groupEnds.clear();
    groupEnds.shrink_to_fit();
}

// ---- resident tables ---------------------------------------------------------------------------

const std::vector<std::string>& NewFileReadSLK::ResidentNames() { return residentNames(); }
size_t NewFileReadSLK::ResidentCount() { return m_sResidentList.size(); }

NewFileReadSLK* NewFileReadSLK::OptimizeRead(const char* path, const char* keyColumn) {
    if (!path) return nullptr;
    int16_t index = -1;
    if (const char* slash = std::strrchr(path, '/')) {
        std::string name(slash + 1);
        auto& names = residentNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                index = int16_t(i);
                break;
            }
        if (index < 0 && strMatchPrefix(name, kResidentPrefix) && names.size() < size_t(kResidentSlots)) {
            names.push_back(name);
            index = int16_t(names.size() - 1);
        }
    }
    if (index >= 0) {
        auto it = m_sResidentList.find(index);
        if (it != m_sResidentList.end()) return it->second;
    }
    auto* reader = new NewFileReadSLK;
    if (!reader->LoadFromFile(path, keyColumn)) {
        delete reader;
        return nullptr;
    }
    if (index >= 0) {
        reader->residentIndex = index;
        m_sResidentList[index] = reader;
    }
    return reader;
}

void NewFileReadSLK::OptimizeClose(NewFileReadSLK* reader) {
    if (reader && reader->residentIndex < 0) delete reader;
}

void NewFileReadSLK::OptimizeReleaseAll() {
    auto list = std::move(m_sResidentList);
    m_sResidentList.clear();
    for (auto& entry : list) delete entry.second;
}

// ---- row cursor --------------------------------------------------------------------------------

int NewFileReadSLK::GetFirstRow() {
    if (rowCount == 0) return -1;
    cursorRow = 0;
    rowLimit = UINT32_MAX;
    return 0;
}

int NewFileReadSLK::GetSecondRow() {
    if (rowCount < 2) return -1;
    cursorRow = 1;
    rowLimit = UINT32_MAX;
    return 1;
}

int NewFileReadSLK::GetLastRow() {
    if (rowCount == 0) {
        cursorRow = 0;
        return -1;
    }
    cursorRow = rowCount - 1;
    rowLimit = UINT32_MAX;
    return int(cursorRow);
}

int NewFileReadSLK::GetIndexRow(int key) {
    auto it = keyIndex.find(key);
    if (it == keyIndex.end()) return -1;
    cursorRow = it->second;
    rowLimit = rows[cursorRow].groupEnd;
    return int(cursorRow);
}

int NewFileReadSLK::GetNextRow() {
    if (rowCount == 0) return -1;
    if (cursorRow >= rowCount - 1 || cursorRow >= rowLimit) return -1;
    ++cursorRow;
    return int(cursorRow);
}

// ---- cells -------------------------------------------------------------------------------------

int NewFileReadSLK::GetColByName(const char* name) const {
    if (!name || !columnNames) return -1;
    for (uint32_t i = 0; i < columnCount; ++i)
        if (std::strcmp(columnNames[i], name) == 0) return int(i);
    return -1;
}

const char* NewFileReadSLK::ColumnName(unsigned column) const {
    return column < columnCount && columnNames ? columnNames[column] : nullptr;
}

TSLKValue* NewFileReadSLK::CellOfCurrent(unsigned column) {
    if (cursorRow >= rowCount || column >= columnCount) return nullptr;
    return &rows[cursorRow].cells[column];
}

const TSLKValue* NewFileReadSLK::CellOfCurrent(unsigned column) const {
    if (cursorRow >= rowCount || column >= columnCount) return nullptr;
    return &rows[cursorRow].cells[column];
}

TSLKValue* NewFileReadSLK::GetData(const char* name) {
    int column = GetColByName(name);
    return column < 0 ? nullptr : CellOfCurrent(unsigned(column));
}

const TSLKValue* NewFileReadSLK::GetData(const char* name) const {
    int column = GetColByName(name);
    return column < 0 ? nullptr : CellOfCurrent(unsigned(column));
}

TSLKValue* NewFileReadSLK::GetData(unsigned column) { return CellOfCurrent(column); }
const TSLKValue* NewFileReadSLK::GetData(unsigned column) const { return CellOfCurrent(column); }

int NewFileReadSLK::GetInt(const char* name) const {
    const TSLKValue* v = GetData(name);
    return v ? v->cellInt : 0;
}

float NewFileReadSLK::GetFloat(const char* name) const {
    const TSLKValue* v = GetData(name);
    return v ? v->cellFloat : 0.0f;
}

const char* NewFileReadSLK::GetString(const char* name) {
    TSLKValue* v = GetData(name);
    return v ? v->ToString() : g_emptyText;
}

// ---- comma lists -------------------------------------------------------------------------------

void NewFileReadSLK::SetArrayData(const char* name) {
    arrayCursor = nullptr;
    TSLKValue* v = GetData(name);
    if (!v) return;
    const char* text = v->ToString();
    if (*text) arrayCursor = text;
}

void NewFileReadSLK::SetArrayData(unsigned column) {
    arrayCursor = nullptr;
    TSLKValue* v = GetData(column);
    if (!v) return;
    const char* text = v->ToString();
    if (*text) arrayCursor = text;
}

namespace {
// Appends `text` to the join buffer, with ',' in front when it already holds something; the
// buffer keeps at most size - 1 characters.
void appendJoined(char* join, size_t size, size_t& used, const char* text) {
    if (used && used + 1 < size) join[used++] = ',';
    while (*text && used + 1 < size) join[used++] = *text++;
    join[used] = 0;
}
}  // namespace

void NewFileReadSLK::JoinNamedCells(int count, const char* const* names, size_t given) {
    arrayCursor = nullptr;
    arrayJoin[0] = 0;
    size_t used = 0;
    size_t n = count < 0 ? 0 : size_t(count);
    if (n > given) n = given;
    for (size_t i = 0; i < n; ++i) {
        TSLKValue* v = GetData(names[i]);
        if (!v) break;
        const char* text = v->ToString();
        if (*text) appendJoined(arrayJoin, kJoinSize, used, text);
    }
    if (used) arrayCursor = arrayJoin;
}

void NewFileReadSLK::SetArrayData(unsigned first, unsigned last) {
    arrayCursor = nullptr;
    arrayJoin[0] = 0;
    if (first > last) return;
    size_t used = 0;
    for (unsigned c = first; c <= last && c < columnCount; ++c) {
        TSLKValue* v = GetData(c);
        if (!v) break;
        const char* text = v->ToString();
        if (*text) appendJoined(arrayJoin, kJoinSize, used, text);
        if (c == UINT32_MAX) break;
    }
    if (used) arrayCursor = arrayJoin;
}

bool NewFileReadSLK::NextCommonArrayItem(char* item) {
    if (item) item[0] = 0;
    if (!arrayCursor) return false;
    const char* p = arrayCursor;
    if (*p == '[') ++p;
    if (*p == 0) {
        arrayCursor = nullptr;
        return false;
    }
    const char* stop = p;
    while (*stop && *stop != ',' && *stop != ']') ++stop;
    size_t length = size_t(stop - p);
    if (item) {
        size_t kept = length < kItemSize - 1 ? length : kItemSize - 1;
        std::memcpy(item, p, kept);
        item[kept] = 0;
    }
    arrayCursor = *stop ? stop + 1 : nullptr;
    return true;
}

bool NewFileReadSLK::GetNextArrayItem(int* value) {
    char item[kItemSize];
    if (!NextCommonArrayItem(item)) return false;
    if (value) *value = boundedAtoi(item);
    return true;
}

bool NewFileReadSLK::GetNextArrayItem(float* value) {
    char item[kItemSize];
    if (!NextCommonArrayItem(item)) return false;
    if (value) *value = boundedAtof(item);
    return true;
}

bool NewFileReadSLK::GetNextArrayItem(std::string& value) {
    char item[kItemSize];
    if (!NextCommonArrayItem(item)) return false;
    value = item;
    return true;
}
