#pragma once
// The global settings: a key-value table read once from "game_field/config/globalInitConfig.slk"
// (columns "key" and "val"; when a key occurs twice the first row wins). Keys the game reads:
// "statisPointScale" (getInt32, default 4) and "userCommentUrl" (getStr, default empty).
//
// Main thread only.
#include <string>
#include <unordered_map>

#include "Common/TSingleton.h"

class GlobalInitConfig : public TSingleton<GlobalInitConfig> {
public:
    static constexpr const char* kPath = "game_field/config/globalInitConfig.slk";

    // Registers the instance, then loadSlk.
    GlobalInitConfig();
    ~GlobalInitConfig();

    // Reads the table afresh; a missing or unreadable table leaves no settings (every getter
    // gives its default). Returns whether the file was read.
    bool loadSlk();
    bool init() {
        loadSlk();
        return true;
    }

    int getInt32(const std::string& key, int defaultValue) const;
    float getFloat(const std::string& key, float defaultValue) const;
    std::string getStr(const std::string& key, const std::string& defaultValue) const;

private:
    std::unordered_map<std::string, std::string> values;
};
