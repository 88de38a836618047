#pragma once
// Reading array cells of the current row of a stage table.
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
