/*
 * Loads a two-column table into a string map and answers typed lookups from it. The numbers are
 * parsed anew at each call, so a key that is present never falls back to the default, whatever its
 * text.
 */
#include "Common/GlobalInitConfig.h"

#include "Common/NewFileReadSLK.h"
#include "Common/UtilStr.h"

GlobalInitConfig::GlobalInitConfig() {
    m_sSingleton = this;
    loadSlk();
}

GlobalInitConfig::~GlobalInitConfig() {
    // A later instance may have taken the pointer, which then must stay.
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

bool GlobalInitConfig::loadSlk() {
    values.clear();
    NewFileReadSLK table;
    if (!table.LoadFromFile(kPath)) return false;
    // The walk starts at row index 1, so row 0 never becomes a setting.
    for (int row = table.GetSecondRow(); row != -1; row = table.GetNextRow())
        values.emplace(table.GetString("key"), table.GetString("val"));  // the first row of a key wins
    return true;
}

int GlobalInitConfig::getInt32(const std::string& key, int defaultValue) const {
    auto it = values.find(key);
    return it == values.end() ? defaultValue : UtilStr::str_to_int(it->second);
}

float GlobalInitConfig::getFloat(const std::string& key, float defaultValue) const {
    auto it = values.find(key);
    return it == values.end() ? defaultValue : UtilStr::str_to_float(it->second);
}

std::string GlobalInitConfig::getStr(const std::string& key, const std::string& defaultValue) const {
    auto it = values.find(key);
    return it == values.end() ? defaultValue : it->second;
}
