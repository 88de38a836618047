#pragma once
// Writes a grid as a spreadsheet exports SYLK: an ID record, the bounds, then one C record per
// non-empty cell with the row given only when it changes, and the E record.
#include <cstdio>
#include <string>
#include <vector>

namespace sylk_text {

// A cell that holds a text starting with '=' is written as that number (without the '='), any
// other as a quoted text; an empty string is no cell.
inline std::string fromGrid(const std::vector<std::vector<std::string>>& grid, const char* eol = "\n",
                            const char* prefix = "") {
    std::string out = prefix;
    size_t cols = 0;
    for (auto& r : grid) cols = r.size() > cols ? r.size() : cols;
    char buf[64];
    out += "ID;PWXL;N;E";
    out += eol;
    std::snprintf(buf, sizeof buf, "B;Y%zu;X%zu;D0 0 %zu %zu", grid.size(), cols, grid.size() - 1, cols - 1);
    out += buf;
    out += eol;
    for (size_t y = 0; y < grid.size(); ++y) {
        bool rowGiven = false;
        for (size_t x = 0; x < grid[y].size(); ++x) {
            const std::string& v = grid[y][x];
            if (v.empty()) continue;
            if (!rowGiven) std::snprintf(buf, sizeof buf, "C;Y%zu;X%zu;K", y + 1, x + 1);
            else std::snprintf(buf, sizeof buf, "C;X%zu;K", x + 1);
            rowGiven = true;
            out += buf;
            if (v[0] == '=') {
                out += v.substr(1);
            } else {
                out += '"';
                for (char c : v) {
                    out += c;
                    if (c == ';') out += ';';
                }
                out += '"';
            }
            out += eol;
        }
    }
    out += "E";
    out += eol;
    return out;
}

}  // namespace sylk_text
