// Feeds arbitrary bytes to the table reader and walks everything it built: rows, cells, texts
// (with their GBK conversion), the key index and the comma lists; the same bytes with every cell
// record's fields read by the field loop must give the same table.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "tests/common_table/SameTables.h"

namespace {

// The same file with an empty field in front of every cell record's first ("C;" becomes "C;;"):
// only the reader's field loop takes such a record, so both files must read alike.
std::vector<uint8_t> withEmptyFirstFields(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> out;
    out.reserve(file.size() + file.size() / 4 + 1);
    for (size_t i = 0; i < file.size(); ++i) {
        out.push_back(file[i]);
        if (file[i] == ';' && i > 0 && file[i - 1] == 'C' && (i == 1 || file[i - 2] == '\n')) out.push_back(';');
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!data) return 0;
    // The first byte picks the charset setting and the key column; the rest is the file.
    bool convert = size > 0 && (data[0] & 1);
    const char* key = size > 0 && (data[0] & 2) ? "id" : nullptr;
    std::vector<uint8_t> bytes(data + (size ? 1 : 0), data + size);
    NewFileReadSLK reader;
    reader.setCharsetConvert(convert);
    reader.setKeyColumnName(key);
    reader.GetInfoFromMemory(bytes.empty() ? static_cast<void*>(&reader) : bytes.data(), unsigned(bytes.size()));
    {
        std::vector<uint8_t> looped = withEmptyFirstFields(bytes);
        NewFileReadSLK other;
        other.setCharsetConvert(convert);
        other.setKeyColumnName(key);
        other.GetInfoFromMemory(looped.empty() ? static_cast<void*>(&other) : looped.data(), unsigned(looped.size()));
        if (!same_tables::difference(reader, other).empty()) __builtin_trap();
    }
    unsigned long sum = 0;
    for (int row = reader.GetFirstRow(); row != -1; row = reader.GetNextRow()) {
        for (unsigned c = 0; c < reader.ColumnCount(); ++c) {
            TSLKValue* v = reader.GetData(c);
            sum += unsigned(v->ToInt32()) + std::strlen(v->ToString());
            reader.SetArrayData(c);
            int item = 0;
            while (reader.GetNextArrayItem(&item)) sum += unsigned(item);
        }
        reader.SetArrayData(0u, reader.ColumnCount());
        std::string s;
        while (reader.GetNextArrayItem(s)) sum += s.size();
        if (reader.ColumnCount())
            reader.SetArrayData(2, reader.ColumnName(0), reader.ColumnName(reader.ColumnCount() - 1));
        float f;
        while (reader.GetNextArrayItem(&f)) sum += 1;
    }
    for (int k = -2; k < 8; ++k)
        for (int row = reader.GetIndexRow(k); row != -1; row = reader.GetNextRow()) sum += unsigned(row);
    reader.GetLastRow();
    return sum == 0xdeadbeef ? 1 : 0;
}
