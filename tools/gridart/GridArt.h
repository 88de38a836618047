#pragma once
// ASCII art to a map grid, for hand-made maps and tests. One text line per grid row (y = 0 first),
// one character per cell (x = 0 first); short lines are padded with cells of value 0.
//
//   ' ' '_'  0       outside the walkable map
//   '.'      0x3     walkable for both villager kinds
//   '1' '2'  0x1 0x2 walkable for one kind only
//   '#'      0x43    obstacle for all
//   'o'      0x13    specify-path obstruction
//   'e'      0x403   end zone
//
// Lines starting with ';' are comments. Any other character is refused.
#include <string>

#include "GameRender/Map/Path/MapGridData.h"

namespace gridart {

// Sizes grid to the art and fills it. False (with *error) for empty art, a bad character or a
// size the grid refuses.
bool parse(const std::string& art, int mapId, MapGridData& grid, std::string* error);

}  // namespace gridart
