#pragma once
// Reading array cells of the current row of a stage table.
#include <string>
#include <vector>

#include "Common/NewFileReadSLK.h"

namespace stage_table {

// Every integer item of the cell.
inline std::vector<int> intItems(NewFileReadSLK& table, const char* column) {
    std::vector<int> items;
    table.SetArrayData(column);
    int v = 0;
    while (table.GetNextArrayItem(&v)) items.push_back(v);
    return items;
}

// The first n float items of the cell into out; components without an item are 0.
inline void floatItems(NewFileReadSLK& table, const char* column, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = 0.f;
    table.SetArrayData(column);
    float v = 0.f;
    for (int i = 0; i < n && table.GetNextArrayItem(&v); ++i) out[i] = v;
}

}  // namespace stage_table

namespace stage_table {

// The language word of a lang_idx cell: its first and last character dropped, the rest read as
// the word id. Empty for a cell of fewer than two characters.
std::string wordOfLangIdx(const std::string& cell);

}  // namespace stage_table
