/*
 * Turns words and suffixes from tables and scripts into numbers and reports repeated ids in the
 * stage's tables. The word conversions pass straight to action_names, while the suffix reader and
 * the id check do their work here.
 */
#include "GameLogic/BattleSLKConvert.h"

#include <climits>
#include <set>
#include <string>

#include "Common/NewFileReadSLK.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/StageDebugText.h"

// The search relies on the name order, so a new word goes in at its sorted place, whatever its id,
// and kCameraWordCount grows with it.
const DOT_STR_SEQUENCE BattleSLKConvert::kCameraWords[kCameraWordCount] = {
    {"aimHero", 3}, {"check", 5},    {"follow", 1}, {"followPID", 10}, {"mask", 8},
    {"moveto", 2},  {"restrict", 7}, {"stop", 4},   {"stopPID", 11},   {"uiOval", 9},
};

int32_t BattleSLKConvert::PropStrConvert(const char* word) { return action_names::Convert(word); }

uint16_t BattleSLKConvert::LogSearch(const char* word, const DOT_STR_SEQUENCE* table, short count) {
    return action_names::Search(word, table, count);
}

void BattleSLKConvert::CheckSort() { action_names::CheckSort(); }

void BattleSLKConvert::SplitLuaParas(const char* text, LuaTransParas* out) {
    if (!text || !out) return;
    const char* p = text;
    // "_T12_A3" gives 12 and 3; "_T5x_A3" gives 5 and stops at the x, leaving iParaA as the caller
    // had it. iPara is not touched.
    while (p[0] == '_' && (p[1] == 'T' || p[1] == 'A')) {
        int32_t& value = p[1] == 'T' ? out->iParaT : out->iParaA;
        value = 0;
        for (p += 2; *p >= '0' && *p <= '9'; ++p) {
            int digit = *p - '0';
            // Tested before multiplying, so the int never overflows. At 214748364 a further 8
            // exceeds the limit of 214748363 and gives INT_MAX, which later digits cannot change.
            value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
        }
    }
}

namespace {

// Adds the ids of a column of every row the filter lets through to `seen`; a repeat writes the
// message with the id.
void CheckIds(NewFileReadSLK& table, const char* column, const char* message, std::set<int32_t>& seen,
              bool (*use)(NewFileReadSLK&)) {
    for (int row = table.GetSecondRow(); row != -1; row = table.GetNextRow()) {
        if (use && !use(table)) continue;
        int32_t id = table.GetInt(column);
        if (!seen.insert(id).second) StageDebugText(message, int(id));
    }
}

}  // namespace

void BattleSLKConvert::MutualObjWarning() {
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    const std::string name = stage ? stage->m_strStageName : std::string();
    std::set<int32_t> seen;
    NewFileReadSLK objects;
    // Without the stage's object table the whole check ends, the object types included.
    if (!objects.LoadFromFile(("game_field/config/mutualObj_" + name + ".slk").c_str())) return;
    CheckIds(objects, "mutualObjID", "MutualObj ID illegal! f: %d", seen, nullptr);
    // Reports go into the same set as the objects, so an id used by both is reported too.
    if (stage && stage->GetCurStageId() > 1) {
        NewFileReadSLK news;
        if (news.LoadFromFile("game_field/config/tabloid.slk"))
            CheckIds(news, "newsID", "TabloidObj ID illegal! f: %d", seen,
                     [](NewFileReadSLK& t) { return CStageInfoMgr::m_sSingleton->FindNameInSlkCol(&t, true); });
    }
    // Types are numbered apart from objects and reports, so a type may share an id with one of
    // them.
    seen.clear();
    NewFileReadSLK types;
    if (types.LoadFromFile("game_field/config/objTypeData.slk"))
        CheckIds(types, "objType", "ObjType ID illegal! f: %d", seen, nullptr);
}
