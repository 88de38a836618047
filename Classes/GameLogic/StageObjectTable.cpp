/*
 * Reads the stage object table into plain rows and decodes their list cells on request. The read
 * step copies cells by column name and judges nothing, not even the kind of actor. Grouping into
 * pairs, rectangles and texts waits until a loader calls the row's methods, so a malformed list
 * costs that list and not the whole row.
 */
#include "GameLogic/StageObjectTable.h"

#include <cstdlib>

#include "Common/NewFileReadSLK.h"
#include "Stage/CStageInfoMgr.h"
#include "Stream/LanguageWord.h"
#include "engine/Log.h"

namespace {

std::vector<int32_t> intItems(NewFileReadSLK& t, const char* column) {
    std::vector<int32_t> out;
    int v = 0;
    // The reader holds the current array itself, so one column has to be read to its end before
    // SetArrayData selects the next.
    t.SetArrayData(column);
    while (t.GetNextArrayItem(&v)) out.push_back(v);
    return out;
}

// x, y, then z from every further item.
LocRf3 positionItems(NewFileReadSLK& t, const char* column) {
    LocRf3 p;
    float v = 0.f;
    int n = 0;
    t.SetArrayData(column);
    while (t.GetNextArrayItem(&v)) {
        // Items 1, 2, 3, 4 give x 1, y 2 and z 4. A shorter list leaves the remaining coordinates
        // at their initial values.
        if (n == 0) p.x = v;
        else if (n == 1) p.y = v;
        else p.z = v;
        ++n;
    }
    return p;
}

}  // namespace

std::map<int32_t, int32_t> StageObjectRow::personDelays() const {
    std::map<int32_t, int32_t> out;
    // emplace ignores a key it already has. Persons 5, 6, 5 with the single delay 10 give 5 with
    // 10 and 6 with 0.
    for (size_t i = 0; i < personID.size(); ++i) out.emplace(personID[i], i < delayTime.size() ? delayTime[i] : 0);
    return out;
}

std::vector<std::pair<int32_t, int32_t>> StageObjectRow::siteDisturbs() const {
    std::vector<std::pair<int32_t, int32_t>> out;
    size_t i = 0;
    // The lead item decides the group's length, so 1, 3, 4, 0, 7 gives (3, 4) and (0, 7). After a
    // bad lead the next group's start is unknown, so reading stops and the pairs found so far are
    // kept.
    while (i < disturbSite.size()) {
        const int32_t lead = disturbSite[i];
        if (lead == 1 && i + 2 < disturbSite.size()) {
            out.emplace_back(disturbSite[i + 1], disturbSite[i + 2]);
            i += 3;
        } else if (lead == 0 && i + 1 < disturbSite.size()) {
            out.emplace_back(0, disturbSite[i + 1]);
            i += 2;
        } else {
            engine::log("stage objects: object %d has a broken disturbSite group at item %zu", id, i);
            break;
        }
    }
    return out;
}

std::vector<StageObjectRow::GridDisturb> StageObjectRow::gridDisturbs() const {
    std::vector<GridDisturb> out;
    // Integer division rounds down to whole groups: 12 items give 10, so two groups are read and
    // two items dropped.
    const size_t whole = disturbGrid.size() / 5 * 5;
    for (size_t i = 0; i < whole; i += 5) {
        // Values are clamped before the narrowing cast, so 40000 becomes 32767 instead of wrapping
        // to a negative number. The kind keeps its full 32 bits.
        auto cell = [&](size_t k) {
            const int32_t v = disturbGrid[i + k];
            return int16_t(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
        };
        out.push_back({disturbGrid[i], LocRect(cell(1), cell(2), cell(3), cell(4))});
    }
    if (whole != disturbGrid.size())
        engine::log("stage objects: object %d has an incomplete disturbGrid group (dropped)", id);
    return out;
}

void StageObjectRow::texts(std::string& dialogText, std::string& title, std::string& talkText) const {
    if (langIdx.size() != 3) {
        dialogText = dialog;
        title = tipsTitle;
        talkText = talks;
        return;
    }
    CLanguageWord* words = CLanguageWord::m_sSingleton;
    auto word = [&](const std::string& item) {
        // Text that is no number converts to 0 and looks up word 0. The range test guards the cast
        // to int where long is wider. An id out of range or a missing word table gives an empty
        // text, not the plain cell.
        const long id = std::strtol(item.c_str(), nullptr, 10);
        return words && id >= INT32_MIN && id <= INT32_MAX ? words->GetRelativeWord(int(id)) : std::string();
    };
    dialogText = word(langIdx[0]);
    title = word(langIdx[1]);
    talkText = word(langIdx[2]);
}

bool StageObjectTable::read(const std::string& path, std::vector<StageObjectRow>& rows) {
    // Clearing first means that a failed read leaves no rows of an earlier stage behind.
    rows.clear();
    NewFileReadSLK t;
    if (!t.LoadFromFile(path.c_str())) {
        engine::log("stage objects: cannot read %s (no objects)", path.c_str());
        return false;
    }
    // Data starts at the second row, and -1 marks the end of the table.
    for (int row = t.GetSecondRow(); row != -1; row = t.GetNextRow()) {
        StageObjectRow r;
        r.villType = t.GetInt("villType");
        r.id = t.GetInt("mutualObjID");
        r.customBorn = t.GetInt("customBorn");
        r.objType = t.GetInt("objType");
        r.faceAngle = t.GetInt("faceAngle");
        r.delayTime = intItems(t, "delayTime");
        r.personID = intItems(t, "personID");
        r.start = positionItems(t, "locRf_start");
        r.end = positionItems(t, "LocRf_end");
        r.luaName = t.GetString("luaName");
        r.luaParam = t.GetString("luaParam");
        r.disturbSite = intItems(t, "disturbSite");
        r.disturbGrid = intItems(t, "disturbGrid");
        std::string item;
        t.SetArrayData("lang_idx");
        while (t.GetNextArrayItem(item)) r.langIdx.push_back(item);
        r.dialog = t.GetString("dialog");
        r.tipsTitle = t.GetString("tipsTitle");
        r.talks = t.GetString("talks");
        r.galleryGroup = t.GetInt("galleryGroup");
        rows.push_back(std::move(r));
    }
    return true;
}

bool StageObjectTable::readCurrentStage(std::vector<StageObjectRow>& rows) {
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    // Without a stage model the name is empty, and read gets the path built from it.
    return read(pathOf(stage ? stage->m_strStageName : std::string()), rows);
}
