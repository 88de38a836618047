#pragma once
// Readers of cell rectangles in the stage tables.
#include "GameRender/Map/Map45Types.h"

class NewFileReadSLK;

class UtilSlk {
public:
    // Selects the array column of the current row and reads up to four integers into x, y, w, h in
    // that order, stopping at the first missing item (the fields after it keep their values);
    // values beyond the 16-bit range are clamped. Returns whether the last item asked for was read.
    static bool readLocRect(NewFileReadSLK* reader, const char* column, LocRect* rect);
};
