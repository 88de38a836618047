#include "GameLogic/LuaBindNames.h"

#include <cstring>
#include <string_view>

int16_t LuaBindNameTable::find(const char* name) const {
    if (!name) return kUnknown;
    const std::string_view key(name);
    if (auto it = m_names.find(key); it != m_names.end()) return it->second;
    // The greatest stem strictly before the name (strcmp order is the stem map's byte order).
    auto it = m_stems.lower_bound(key);
    if (it == m_stems.begin()) return kUnknown;
    --it;
    return std::strstr(name, it->first.c_str()) ? it->second : kUnknown;
}
