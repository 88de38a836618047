#pragma once
// The names of the action kinds, as the site-link table and the actors' scripts write them
// ("Act_hub" 2 ... "Act_skill" 49), and the search over the small sorted name tables.
//
// The action-name table is kept in id order and sorted by name (a bubble sort in strcmp order,
// once a process) before its first lookup. Main thread only.
#include <cstdint>

// One record of a name table: the name NUL-terminated and NUL-padded in 30 bytes, and its id.
struct DOT_STR_SEQUENCE {
    char name[30];
    uint16_t id;
};

namespace action_names {

inline constexpr short kCount = 48;
inline constexpr uint16_t kAbsent = 0xFFFF;

// Sorts the action-name table when it is not sorted yet.
void CheckSort();
// The action-name table, sorted.
const DOT_STR_SEQUENCE* SortedTable();
// The id of the word in `count` records sorted by name (a binary search, byte-wise and exact);
// kAbsent when the word is not there.
uint16_t Search(const char* word, const DOT_STR_SEQUENCE* table, short count);
// The id of an action name; any other word gives its decimal value as atoll reads it (leading
// blanks, an optional sign, the digits; 0 without digits), kept within the int range.
int32_t Convert(const char* word);

}  // namespace action_names
