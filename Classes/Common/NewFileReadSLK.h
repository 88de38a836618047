#pragma once
// The reader of the game's ".slk" tables (spreadsheet SYLK text).
//
// Accepted: cell ("C;") and format ("F;") records with their Y (row), X (column) and K (value)
// fields; an 'E' line or the end of the data ends the table; every other record is passed over.
// Rows and columns carry over from record to record. File rows 1..5001 and columns 1..201 are
// read; texts keep at most 2047 characters. Row 1 holds the column names; the rows after it are
// the table's rows 0, 1, ... (row 0 is the lead row the usual loops skip: they start at
// GetSecondRow and go on while GetNextRow does not give -1). Rows without cells are squeezed out;
// a cell that goes back to an earlier row than the cell before it is dropped.
//
// Every cell holds three readings of its characters: an integer and a float (read like atoi and
// atof, without their undefined cases) and the text. Texts are GBK unless the file begins with
// "UTF8"; a GBK text is converted to UTF-8 on its first ToString and kept converted.
//
// Main thread only: the resident tables are process-wide and unguarded, and a table's cells convert
// on first ToString without a lock (the conversion tables themselves are made under one).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

class NewFileReadSLK;

// One cell. Its text, when it has one, starts with a charset tag: 'G' still GBK (converted on the
// first ToString), 'U' UTF-8 or to be used unchanged. Cells belong to their reader and are not
// copied out of it: read their values instead.
//
// The default constructor leaves the fields alone (the reader makes its cells in zeroed blocks);
// write `TSLKValue v{}` for an empty cell of your own, to hand to SetValue. ToString is for the
// reader's cells: it tells where a GBK text lives (and where its converted form goes) by the bytes
// in front of it, which a text of your own does not have.
struct TSLKValue {
    int32_t cellInt;
    float cellFloat;
    char* cellText;

    TSLKValue() = default;
    TSLKValue(const TSLKValue&) = delete;
    TSLKValue& operator=(const TSLKValue&) = delete;

    int ToInt32() const { return cellInt; }
    float ToFlt64() const { return cellFloat; }  // a 32-bit float, whatever the name says
    // The text, converted once from GBK when needed; the empty text for a cell without text.
    // Valid until the table is released or reloaded.
    char* ToString() { return cellText && cellText[0] != 'G' ? cellText + 1 : FirstString(); }

private:
    char* FirstString();  // ToString of a cell without text or with a GBK text
};

// One table row after the names.
struct TSLKRow {
    TSLKValue* cells = nullptr;  // columnCount cells, owned by the reader
    uint32_t groupEnd = 0;       // first row of a key group: the last row with the same key

    TSLKValue* GetValue(unsigned column) { return &cells[column]; }  // unchecked
    // Copies the readings and the text; "\n" (backslash, n) in the text becomes a newline. The
    // copy belongs to the table and is freed with it.
    bool SetValue(unsigned column, TSLKValue* value);
};

class NewFileReadSLK {
public:
    // A cell as the parser collects it, before the rows are built.
    struct _TSLKValue {
        uint32_t row;     // table row
        uint32_t column;  // zero-based column
        int32_t cellInt;
        float cellFloat;
        char* cellText;  // tagged text in the reader's text store (untagged in the name row)
    };

    static constexpr unsigned kMaxRow = 5000;    // zero-based: file rows 1..5001
    static constexpr unsigned kMaxColumn = 200;  // zero-based: file columns 1..201
    static constexpr size_t kMaxText = 2047;     // characters kept of a text
    static constexpr size_t kMaxNumber = 63;     // characters kept of a number run
    static constexpr size_t kNameSize = 128;     // a column name and its NUL
    static constexpr size_t kJoinSize = 256;     // a joined list and its NUL
    static constexpr size_t kItemSize = 50;      // a list item and its NUL
    static constexpr int kResidentSlots = 100;

    NewFileReadSLK();
    virtual ~NewFileReadSLK();
    NewFileReadSLK(const NewFileReadSLK&) = delete;
    NewFileReadSLK& operator=(const NewFileReadSLK&) = delete;

    // ---- loading ------------------------------------------------------------------------------
    // Frees any table held, reads the whole file (see Common/TableFileRead.h) and parses it; a
    // file that begins with "UTF8" is not converted. False when the file cannot be read.
    bool LoadFromFile(const char* path, const char* keyColumnName = nullptr);
    // Parses `size` bytes (or up to a zero byte before that) with the current charset setting
    // and replaces any table held. False only for null data.
    virtual bool GetInfoFromMemory(void* data, unsigned size);
    void setCharsetConvert(bool convert) { charsetConvert = convert; }
    // The key column used by the next GetInfoFromMemory (LoadFromFile sets it itself).
    void setKeyColumnName(const char* name) { keyColumnName = name; }
    void ReleaseMemory();

    static NewFileReadSLK* OptimizeRead(const char* path, const char* keyColumnName = nullptr);
    static void OptimizeClose(NewFileReadSLK* reader);
    static void OptimizeReleaseAll();

    // ---- row cursor (the row reached, or -1) ---------------------------------------------------
    int GetFirstRow();
    int GetSecondRow();
    int GetLastRow();
    int GetIndexRow(int key);
    int GetNextRow();

    // ---- cells ------------------------------------------------------------------------------
    TSLKValue* GetData(const char* name);
    const TSLKValue* GetData(const char* name) const;
    TSLKValue* GetData(unsigned column);
    const TSLKValue* GetData(unsigned column) const;
    TSLKValue* GetValue(unsigned row, unsigned column) {
        return row < rowCount && column < columnCount ? &rows[row].cells[column] : nullptr;
    }
    const TSLKValue* GetValue(unsigned row, unsigned column) const {
        return row < rowCount && column < columnCount ? &rows[row].cells[column] : nullptr;
    }
    int GetColByName(const char* name) const;

    // Readings of a cell of the current row that hold up when the column is missing: 0, 0 and
    // the empty text.
    int GetInt(const char* name) const;
    float GetFloat(const char* name) const;
    const char* GetString(const char* name);

    // ---- comma lists inside cells ------------------------------------------------------------
    void SetArrayData(const char* name);
    void SetArrayData(unsigned column);
    // Joins the non-empty texts of the named cells with ','; stops at the first missing column.
    template <typename... Names>
    requires(sizeof...(Names) > 0 &&
             (std::is_convertible_v<Names, const char*> && ...)) void SetArrayData(int count, Names... names) {
        const char* list[] = {static_cast<const char*>(names)...};
        JoinNamedCells(count, list, sizeof...(Names));
    }
    void SetArrayData(unsigned first, unsigned last);
    bool GetNextArrayItem(int* value);
    bool GetNextArrayItem(float* value);
    bool GetNextArrayItem(std::string& value);
    // Copies the next item (at most kItemSize - 1 characters) into `item`, which holds kItemSize.
    bool NextCommonArrayItem(char* item);

    // ---- parser steps, one by one --------------------------------------------------------------
    static int GetLineKeyType(const char* line, const char* end);  // 1 "F;", 2 "C;", 3 'E', 4 end
    static int GetValueType(char letter);                          // 1 'X', 2 'Y', 3 'K'
    static bool IsNumberChar(char c);
    static bool IsReturnChar(char c) { return c == '\n' || c == '\r'; }

    // ---- what the table holds -----------------------------------------------------------------
    unsigned RowCount() const { return rowCount; }
    unsigned ColumnCount() const { return columnCount; }
    const char* ColumnName(unsigned column) const;
    unsigned CursorRow() const { return cursorRow; }
    bool CharsetConvert() const { return charsetConvert; }
    int16_t ResidentIndex() const { return residentIndex; }

    // The resident table names (for tests and diagnostics).
    static const std::vector<std::string>& ResidentNames();
    static size_t ResidentCount();

private:
    void FreeTable();
    void ParseRecords(const char* begin, const char* end);
    void StartData(uint32_t column);
    bool GrowCells(uint32_t needRows, uint32_t needColumns);
    void BuildTable();
    void JoinNamedCells(int count, const char* const* names, size_t given);
    TSLKValue* CellOfCurrent(unsigned column);
    const TSLKValue* CellOfCurrent(unsigned column) const;
    bool InTextStore(const char* p) const;

    const char* arrayCursor = nullptr;
    char arrayJoin[kJoinSize] = {};

    uint32_t curY = 0, curX = 0;
    uint32_t skippedRows = 0, lastCellRow = 0;
    uint32_t tableRows = 0;  // while loading: table rows seen, the name row included
    // While loading, data cells go straight into cellBlock, `stride` cells a row, room for
    // `rowsCap` rows; the name row's cells wait in parsedCells.
    uint32_t stride = 0, rowsCap = 0;
    int64_t keyColumn = -1;
    size_t bytesLeft = 0;
    std::vector<uint32_t> groupEnds;

    uint32_t rowCount = 0;
    uint32_t columnCount = 0;
    std::vector<_TSLKValue> parsedCells;  // the name row's cells
    char (*columnNames)[kNameSize] = nullptr;
    TSLKRow* rows = nullptr;
    TSLKValue* cellBlock = nullptr;  // all rows' cells, row after row
    uint32_t cursorRow = 0;
    bool charsetConvert = true;
    const char* keyColumnName = nullptr;
    uint32_t rowLimit = UINT32_MAX;
    std::map<int, uint32_t> keyIndex;
    int16_t residentIndex = -1;

    // The texts of the cells, copied once from the file (cells point into it). A GBK text has the
    // reader's address in front of it, so its first ToString converts into the reader's chunks.
    char* textStore = nullptr;
    size_t textStoreSize = 0;
    size_t textStoreUsed = 0;
    inline char* ConvertIntoChunk(const char* gbk, size_t length);
    char* chunks = nullptr;  // the last chunk made; each starts with the address of the one before
    char* chunkAt = nullptr;
    size_t chunkLeft = 0, chunkLast = 0;

    static std::map<int16_t, NewFileReadSLK*> m_sResidentList;
    friend struct TSLKValue;
};

// Derived for the language file; it changes nothing.
class LangFileReadSLK : public NewFileReadSLK {};
