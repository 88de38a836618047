/*
 * Fills a cell rectangle from an array column of a stage table.
 */
#include "GameLogic/UtilSlk.h"

#include <algorithm>

#include "Common/NewFileReadSLK.h"

bool UtilSlk::readLocRect(NewFileReadSLK* reader, const char* column, LocRect* rect) {
    if (!reader || !rect) return false;
    reader->SetArrayData(column);
    int16_t* fields[] = {&rect->x, &rect->y, &rect->w, &rect->h};
    bool read = false;
    for (int16_t* field : fields) {
        int v = 0;
        // With the items 3, 5, 2 the fourth read fails: x, y and w are set, h keeps its value and
        // the result is false.
        read = reader->GetNextArrayItem(&v);
        if (!read) break;
        *field = int16_t(std::clamp(v, -32768, 32767));
    }
    return read;
}
