#pragma once
// Whether two tables hold the same: size, column names, and every cell's readings, charset tag and
// text. For the reader's tests and its fuzz target, which read one table two ways.
#include <cstring>
#include <string>

#include "Common/NewFileReadSLK.h"

namespace same_tables {

// The first place where the tables differ, said in words; empty when they hold the same.
inline std::string difference(NewFileReadSLK& a, NewFileReadSLK& b) {
    if (a.RowCount() != b.RowCount())
        return "rows " + std::to_string(a.RowCount()) + " against " + std::to_string(b.RowCount());
    if (a.ColumnCount() != b.ColumnCount())
        return "columns " + std::to_string(a.ColumnCount()) + " against " + std::to_string(b.ColumnCount());
    for (unsigned c = 0; c < a.ColumnCount(); ++c)
        if (std::strcmp(a.ColumnName(c), b.ColumnName(c)) != 0) return "the name of column " + std::to_string(c);
    for (unsigned row = 0; row < a.RowCount(); ++row)
        for (unsigned c = 0; c < a.ColumnCount(); ++c) {
            TSLKValue* x = a.GetValue(row, c);
            TSLKValue* y = b.GetValue(row, c);
            auto at = [&] { return " of the cell at row " + std::to_string(row) + ", column " + std::to_string(c); };
            if (x->cellInt != y->cellInt) return "the integer" + at();
            if (std::memcmp(&x->cellFloat, &y->cellFloat, sizeof(float)) != 0) return "the float" + at();
            if ((x->cellText == nullptr) != (y->cellText == nullptr)) return "whether there is a text" + at();
            if (x->cellText && x->cellText[0] != y->cellText[0]) return "the charset tag" + at();
            if (std::strcmp(x->ToString(), y->ToString()) != 0)
                return "the text" + at() + ": \"" + x->ToString() + "\" against \"" + y->ToString() + "\"";
        }
    return {};
}

}  // namespace same_tables
