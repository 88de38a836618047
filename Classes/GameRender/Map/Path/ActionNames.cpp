/*
 * Turns an action's name into its numeric id. Convert is the full path: it gets the table through
 * SortedTable, which sorts it by name on first use, looks the word up by binary search, and reads
 * the word as a decimal number when no name matches.
 */
#include "GameRender/Map/Path/ActionNames.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace action_names {

namespace {

// Rows stand in id order here, but the sort moves them, so a row's index says nothing about its
// id: Act_hub comes first before the sort, Act_barbecue after it.
DOT_STR_SEQUENCE g_table[kCount] = {
    {"Act_hub", 2},
    {"Act_runaway", 3},
    {"Act_gather", 4},
    {"Act_move", 5},
    {"Act_idle", 6},
    {"Act_idlePathto", 7},
    {"Act_waterIdle", 8},
    {"Act_sitonCouch", 9},
    {"Act_patrol", 10},
    {"Act_cutglass", 11},
    {"Act_dance", 12},
    {"Act_swim", 13},
    {"Act_barbecue", 14},
    {"Act_initCar", 15},
    {"Act_removeCar", 16},
    {"Act_voyeur", 17},
    {"Act_hotspring", 18},
    {"Act_straightto", 19},
    {"Act_repair", 20},
    {"Act_stop", 21},
    {"Act_follow", 22},
    {"Act_lineup", 23},
    {"Act_run", 24},
    {"Act_hockey", 25},
    {"Act_hockeyMan", 26},
    {"Act_bloodbreadHide", 27},
    {"Act_bloodbreadShow", 28},
    {"Act_mutualMove", 29},
    {"Act_climb", 30},
    {"Act_cry", 31},
    {"Act_shovelcoal", 32},
    {"Act_steal", 33},
    {"Act_dump", 34},
    {"Act_take", 35},
    {"Act_snip", 36},
    {"Act_furl", 37},
    {"Act_steal_heart", 38},
    {"Act_steal_gem", 39},
    {"Act_steal_vase", 40},
    {"Act_steal_beetle", 41},
    {"Act_shoot", 42},
    {"Act_takephone", 43},
    {"Act_talkphone", 44},
    {"Act_putphone", 45},
    {"Act_makelove", 46},
    {"Act_empty", 47},
    {"Act_talklove", 48},
    {"Act_skill", 49},
};
bool g_sorted = false;

}  // namespace

void CheckSort() {
    if (g_sorted) return;
    // Each pass carries the greatest remaining name to position k, so the next can stop one row
    // earlier; a pass without swaps ends the sort.
    for (int k = kCount - 1; k >= 1; --k) {
        bool swapped = false;
        for (int j = 0; j < k; ++j) {
            if (std::strcmp(g_table[j].name, g_table[j + 1].name) > 0) {
                std::swap(g_table[j], g_table[j + 1]);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
    g_sorted = true;
}

const DOT_STR_SEQUENCE* SortedTable() {
    CheckSort();
    return g_table;
}

// The table must already be in strcmp order, or names that are present can be missed. A count of
// 48 takes at most six comparisons, starting at row 23; a count of 0 gives kAbsent.
uint16_t Search(const char* word, const DOT_STR_SEQUENCE* table, short count) {
    if (!word || !table) return kAbsent;
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = std::strncmp(word, table[mid].name, sizeof table[mid].name);
        if (c == 0) return table[mid].id;
        if (c < 0) high = mid - 1;
        else low = mid + 1;
    }
    return kAbsent;
}

int32_t Convert(const char* word) {
    if (!word) return 0;
    uint16_t id = Search(word, SortedTable(), kCount);
    if (id != kAbsent) return id;
    errno = 0;
    // "17" gives 17 and "12x" gives 12, while an unknown word without leading digits gives 0, the
    // same as null. Values beyond the int range are clamped: "3000000000" becomes INT_MAX.
    long long v = std::strtoll(word, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int32_t(v);
}

}  // namespace action_names
