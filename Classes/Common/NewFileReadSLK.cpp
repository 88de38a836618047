#include "Common/NewFileReadSLK.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/GbkConvert.h"
#include "Common/TableFileRead.h"
#include "Common/UtilStr.h"

// Texts live in two kinds of places: the reader's text store (copied from the file while parsing)
// and single heap blocks (a converted text, a text set through TSLKRow::SetValue). The byte in
// front of a text's tag tells them apart: kOwnedMark for a heap block, which the table frees.
namespace {

constexpr char kOwnedMark = '\x5a';
constexpr char kTagGbk = 'G';
constexpr char kTagUtf8 = 'U';
char g_emptyText[1] = {0};

struct CharClass {
    bool number[256] = {};
    CharClass() {
        for (int c = '0'; c <= '9'; ++c) number[c] = true;
        number[int('+')] = number[int('-')] = number[int('.')] = number[int('E')] = number[int('e')] = true;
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
    return block + 1;
}

void freeText(char* text) {
    if (text && text[-1] == kOwnedMark) std::free(text - 1);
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

const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline char lower(char c) { return char(c | 0x20); }

// The integer and float readings of a cell's characters (terminated), exactly as atoi and atof
// (narrowed) give them, without their undefined cases.
void readNumbers(const char* s, int32_t& asInt, float& asFloat) {
    char c = s[0];
    if (isDigit(c) || c == '-' || c == '+' || c == '.') {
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
            double d = double(m) / kPow10[fracDigits];
            asFloat = float(neg ? -d : d);
            return;
        }
    } else if (lower(c) == 'i' || lower(c) == 'n') {
        // Only "inf..." and "nan..." read as numbers among texts that start with a letter.
        asInt = 0;
        bool number = lower(c) == 'i' ? lower(s[1]) == 'n' && lower(s[2]) == 'f'
                                      : lower(s[1]) == 'a' && lower(s[2]) == 'n';
        asFloat = number ? boundedAtof(s) : 0.0f;
        return;
    } else if (!(c == ' ' || (c >= '\t' && c <= '\r'))) {
        asInt = 0;  // no number can start here
        asFloat = 0.0f;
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

char* TSLKValue::ToString() {
    if (!cellText) return g_emptyText;
    if (cellText[0] == kTagGbk) {
        size_t length = std::strlen(cellText + 1);
        char* block = static_cast<char*>(std::malloc(3 * length + 3));
        if (block) {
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

// ---- life cycle --------------------------------------------------------------------------------

NewFileReadSLK::NewFileReadSLK() = default;

NewFileReadSLK::~NewFileReadSLK() { ReleaseMemory(); }

void NewFileReadSLK::FreeTable() {
    if (cellBlock) {
        size_t n = size_t(rowCount) * columnCount;
        for (size_t i = 0; i < n; ++i) freeText(cellBlock[i].cellText);
    }
    delete[] cellBlock;
    cellBlock = nullptr;
    delete[] rows;
    rows = nullptr;
    delete[] columnNames;
    columnNames = nullptr;
    std::free(textStore);
    textStore = nullptr;
    textStoreSize = textStoreUsed = 0;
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
    const char* begin = static_cast<const char*>(data);
    const char* nul = static_cast<const char*>(std::memchr(begin, 0, size));
    const char* end = nul ? nul : begin + size;

    // Every kept character comes from a field at least as long as itself plus its tag and NUL,
    // so the file's length (and a leading pad byte) bounds the store.
    textStoreSize = size_t(end - begin) + 2;
    textStore = static_cast<char*>(std::malloc(textStoreSize));
    if (!textStore) {
        textStoreSize = 0;
        return true;
    }
    textStore[0] = 0;
    textStoreUsed = 1;
    parsedCells.reserve(size_t(end - begin) / 24 + 16);

    ParseRecords(begin, end);
    BuildTable();
    return true;
}

void NewFileReadSLK::ParseRecords(const char* begin, const char* end) {
    curY = curX = skippedRows = lastCellRow = tableRows = 0;
    const char* p = begin;
    while (p < end) {
        char kind = *p;
        if ((kind == 'C' || kind == 'F') && p + 1 < end && p[1] == ';') {
            p = ParseFields(p + 1, end);
            continue;
        }
        if (kind == 'E') break;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl) break;
        p = nl + 1;
    }
}

// `p` is at the ';' in front of the first field of a record; returns the start of the next line.
const char* NewFileReadSLK::ParseFields(const char* p, const char* end) {
    for (;;) {
        ++p;  // past the ';'
        if (p >= end) return end;
        char letter = *p;
        if (letter == '\n') return p + 1;
        if (letter == ';') continue;  // an empty field: the next one starts here
        ++p;
        if (letter == 'Y' || letter == 'X') {
            const char* run = p;
            while (p < end && isNum(static_cast<unsigned char>(*p))) ++p;
            size_t n = size_t(p - run);
            // Unsigned arithmetic: a number of 0 (or none, or a negative one) lands far out of range.
            uint32_t zeroBased = uint32_t(boundedAtoi(run, n < kMaxNumber ? n : kMaxNumber)) - 1u;
            if (letter == 'Y')
                curY = zeroBased;
            else
                curX = zeroBased;
        } else if (letter == 'K' && p < end) {
            if (*p == '"') return AddTextCell(p + 1, end);  // a text runs to the end of its line
            if (isNum(static_cast<unsigned char>(*p))) {
                const char* run = p;
                while (p < end && isNum(static_cast<unsigned char>(*p))) ++p;
                AddNumberCell(run, size_t(p - run));
            }
        }
        while (p < end && *p != ';' && *p != '\n') ++p;
        if (p >= end) return end;
        if (*p == '\n') return p + 1;
    }
}

// Whether a cell at (curY, curX) is taken, and its table row.
bool NewFileReadSLK::AcceptCell(uint32_t& tableRow) {
    if (curY > kMaxRow || curX > kMaxColumn) return false;
    uint32_t r = curY;
    // A cell that goes back to an earlier row would land before the rows already numbered.
    if (r < lastCellRow) return false;
    if (r > lastCellRow + 1) skippedRows += r - lastCellRow - 1;
    lastCellRow = r;
    tableRow = r - skippedRows;
    return true;
}

void NewFileReadSLK::AddNumberCell(const char* run, size_t length) {
    uint32_t tableRow;
    if (!AcceptCell(tableRow)) return;
    if (length > kMaxNumber) length = kMaxNumber;
    if (textStoreUsed + length + 2 > textStoreSize) return;
    char* text = textStore + textStoreUsed;
    char* chars = text;
    if (tableRow != 0) *chars++ = kTagUtf8;  // digits need no conversion
    std::memcpy(chars, run, length);
    chars[length] = 0;
    textStoreUsed += size_t(chars - text) + length + 1;
    PushCell(tableRow, text, length, false);
}

namespace {
enum : uint8_t { kPlain = 0, kHigh, kSemicolon, kReturn, kNewline, kBackslash };
struct TextClass {
    uint8_t kind[256];
    TextClass() {
        for (int c = 0; c < 256; ++c) kind[c] = c >= 0x80 ? kHigh : kPlain;
        kind[int(';')] = kSemicolon;
        kind[int('\r')] = kReturn;
        kind[int('\n')] = kNewline;
        kind[int('\\')] = kBackslash;
    }
};
const TextClass kText;
}  // namespace

const char* NewFileReadSLK::AddTextCell(const char* src, const char* end) {
    uint32_t tableRow;
    if (!AcceptCell(tableRow) || textStoreSize - textStoreUsed < 2) {
        const char* nl = static_cast<const char*>(std::memchr(src, '\n', size_t(end - src)));
        return nl ? nl + 1 : end;
    }
    char* text = textStore + textStoreUsed;
    char* chars = text + (tableRow != 0 ? 1 : 0);
    size_t limit = textStoreSize - textStoreUsed - 2;
    if (limit > kMaxText) limit = kMaxText;
    size_t n = 0;
    bool high = false, backslash = false, lastKeptSemicolon = false;
    const char* q = src;
    for (; q < end; ++q) {
        unsigned char c = static_cast<unsigned char>(*q);
        switch (kText.kind[c]) {
            case kPlain: break;
            case kNewline: goto done;
            case kReturn:  // a '\r' is never kept
                lastKeptSemicolon = false;
                continue;
            case kSemicolon:
                if (lastKeptSemicolon) {  // ";;" in the file is one ';' of the text
                    lastKeptSemicolon = false;
                    continue;
                }
                if (n < limit) {
                    chars[n++] = ';';
                    lastKeptSemicolon = true;
                }
                continue;
            case kHigh: high = true; break;
            case kBackslash: backslash = true; break;
        }
        lastKeptSemicolon = false;
        if (n < limit) chars[n++] = char(c);
    }
done:
    if (n > 0 && chars[n - 1] == '"') --n;  // the closing quote
    chars[n] = 0;
    if (tableRow != 0) text[0] = (charsetConvert && high) ? kTagGbk : kTagUtf8;
    textStoreUsed += size_t(chars - text) + n + 1;
    PushCell(tableRow, text, n, backslash);
    return q < end ? q + 1 : end;
}

void NewFileReadSLK::PushCell(uint32_t tableRow, char* text, size_t length, bool backslash) {
    _TSLKValue cell;
    cell.row = tableRow;
    cell.column = curX;
    char* chars = tableRow != 0 ? text + 1 : text;
    readNumbers(chars, cell.cellInt, cell.cellFloat);
    if (tableRow != 0 && backslash) unescapeNewlines(chars, length);
    cell.cellText = text;
    parsedCells.push_back(cell);
    if (tableRow + 1 > tableRows) tableRows = tableRow + 1;
    if (curX + 1 > columnCount) columnCount = curX + 1;
}

void NewFileReadSLK::BuildTable() {
    if (columnCount == 0) {
        parsedCells.clear();
        rowCount = 0;
        return;
    }
    rowCount = tableRows - 1;
    columnNames = new char[columnCount][kNameSize];
    for (uint32_t i = 0; i < columnCount; ++i) std::snprintf(columnNames[i], kNameSize, "Column%03u", i);
    if (rowCount) {
        rows = new TSLKRow[rowCount];
        cellBlock = new TSLKValue[size_t(rowCount) * columnCount];
        for (uint32_t r = 0; r < rowCount; ++r) rows[r].cells = cellBlock + size_t(r) * columnCount;
    }
    int64_t keyColumn = -1;
    for (const _TSLKValue& cell : parsedCells) {
        if (cell.row == 0) {
            if (!cell.cellText) continue;
            std::snprintf(columnNames[cell.column], kNameSize, "%s", cell.cellText);
            if (keyColumnName && std::strcmp(keyColumnName, columnNames[cell.column]) == 0)
                keyColumn = cell.column;
            continue;
        }
        uint32_t r = cell.row - 1;
        TSLKValue& dst = rows[r].cells[cell.column];
        dst.cellInt = cell.cellInt;
        dst.cellFloat = cell.cellFloat;
        dst.cellText = cell.cellText;  // in the store: nothing to free when replaced
        if (int64_t(cell.column) == keyColumn) {
            auto it = keyIndex.try_emplace(cell.cellInt, r).first;
            rows[it->second].groupEnd = r;
        }
    }
    parsedCells.clear();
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

TSLKValue* NewFileReadSLK::GetValue(unsigned row, unsigned column) {
    if (row >= rowCount || column >= columnCount) return nullptr;
    return &rows[row].cells[column];
}

const TSLKValue* NewFileReadSLK::GetValue(unsigned row, unsigned column) const {
    if (row >= rowCount || column >= columnCount) return nullptr;
    return &rows[row].cells[column];
}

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
