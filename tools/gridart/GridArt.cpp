/*
 * Splits the text into rows first and writes cells second, because the grid has to be sized from
 * the widest row before a cell can be set. cellValue maps one character to its cell value, and
 * parse stops at the first character it refuses.
 */
#include "GridArt.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace gridart {

namespace {
bool cellValue(char c, uint16_t& v) {
    switch (c) {
        case ' ':
        case '_': v = 0; return true;
        case '.': v = 0x3; return true;
        case '1': v = 0x1; return true;
        case '2': v = 0x2; return true;
        case '#': v = 0x43; return true;
        case 'o': v = 0x13; return true;
        case 'e': v = 0x403; return true;
        default: return false;
    }
}
}  // namespace

bool parse(const std::string& art, int mapId, MapGridData& grid, std::string* error) {
    std::vector<std::string> rows;
    std::istringstream in(art);
    std::string line;
    while (std::getline(in, line)) {
        // getline cuts at the newline alone, so a file with CRLF ends would leave a carriage
        // return that cellValue refuses.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == ';') continue;
        rows.push_back(line);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    // Empty lines at the end are gone by now, but one between rows stays and becomes a whole row
    // of padding.
    size_t width = 0;
    for (const std::string& r : rows) width = std::max(width, r.size());
    if (rows.empty() || width == 0) {
        if (error) *error = "empty art";
        return false;
    }
    if (width > size_t(MapGridData::kMaxSide) || rows.size() > size_t(MapGridData::kMaxSide)) {
        if (error) *error = "art larger than 4096 x 4096";
        return false;
    }
    if (!grid.init(int(width), int(rows.size()), mapId, nullptr)) {
        if (error) *error = "grid size refused";
        return false;
    }
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            uint16_t v = 0;
            // The grid is already sized and partly filled here, so a caller must not use it after
            // false.
            if (!cellValue(rows[y][x], v)) {
                if (error)
                    *error = "bad character '" + std::string(1, rows[y][x]) + "' at line " + std::to_string(y + 1) +
                             ", column " + std::to_string(x + 1);
                return false;
            }
            grid.setLoc(int(x), int(y), v);
        }
    }
    return true;
}

}  // namespace gridart
