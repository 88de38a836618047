#pragma once
// BattleSLKConvert: conversions from the words of tables and scripts to numbers: the action names
// ("Act_hub" and the others of GameRender/Map/Path/ActionNames.h, shared with the site-link
// reader), the search over small sorted name tables, the parameter suffixes of script names, and a
// developer cross-check of a stage's id spaces. No state; every operation is static.
#include <cstdint>

#include "GameRender/Map/Path/ActionNames.h"

// Script parameter values: SplitLuaParas writes the second ("_T") and the third ("_A").
struct LuaTransParas {
    int32_t iPara;
    int32_t iParaT;
    int32_t iParaA;
};

class BattleSLKConvert {
public:
    // The words of the camera-control binding, sorted by name.
    static constexpr short kCameraWordCount = 10;
    static const DOT_STR_SEQUENCE kCameraWords[kCameraWordCount];

    BattleSLKConvert() {}
    ~BattleSLKConvert() {}

    // The id of an action name, or the decimal value of any other word (as atoll; 0 without
    // digits).
    static int32_t PropStrConvert(const char* word);
    // The id of the word in a table of `count` records sorted by name; 0xFFFF when absent.
    static uint16_t LogSearch(const char* word, const DOT_STR_SEQUENCE* table, short count);
    // Sorts the action-name table when it is not sorted yet.
    static void CheckSort();
    // Reads "_T<digits>" and "_A<digits>" pieces from the start of the text into the second and
    // third values (each set to 0 first; a value stops growing at the int maximum); any other
    // character ends the reading.
    static void SplitLuaParas(const char* text, LuaTransParas* out);
    // Developer cross-check: repeated ids among the stage's mutual objects and its newspaper
    // reports, and among the object types; each repeat writes a developer message.
    static void MutualObjWarning();
};
