#include "Record/AchieveMgr.h"

#include <cstring>

#include "Common/NewFileReadSLK.h"

AchieveMgr::AchieveMgr() {
    m_sSingleton = this;
    loadSlk();
    m_zip.setRebuild(true);
}

AchieveMgr::~AchieveMgr() {
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

bool AchieveMgr::loadSlk(const char* path) {
    NewFileReadSLK table;
    const bool read = table.LoadFromFile(path);
    loadSlk(table);  // an unread table is empty: no achievements
    return read;
}

void AchieveMgr::loadSlk(NewFileReadSLK& table) {
    m_items.clear();
    m_slots.fill(nullptr);
    m_queue.clear();
    for (int r = table.GetSecondRow(); r != -1; r = table.GetNextRow()) {
        const int id = table.GetInt("achieveID");
        const int slot = table.GetInt("serialID");
        const int sum = table.GetInt("progressSum");
        // Ids and targets are 16-bit and slots 8-bit in the save: a row whose numbers do not fit
        // would land on another achievement's place.
        if (id < INT16_MIN || id > INT16_MAX) continue;
        AchieveItem item(int16_t(id), slot >= 0 && slot <= 255 ? uint8_t(slot) : AchieveItem::kNoSlot,
                         int16_t(sum < INT16_MIN   ? INT16_MIN
                                 : sum > INT16_MAX ? INT16_MAX
                                                   : sum),
                         table.GetInt("ifRepeat") > 0);
        item.icon = table.GetString("icon");
        item.secret = table.GetInt("ifSecret") > 0;
        table.SetArrayData("lang_idx");
        int word = -1;
        if (table.GetNextArrayItem(&word)) item.titleWord = word;
        if (table.GetNextArrayItem(&word)) item.descWord = word;
        item.title = table.GetString("title");
        item.desc = table.GetString("desc");
        AddItem(item);
    }
    m_zip.setRebuild(true);
}

bool AchieveMgr::AddItem(const AchieveItem& item) {
    auto [it, added] = m_items.try_emplace(item.achieveID, nullptr);
    if (!added) return false;  // the first row of an id wins
    it->second = std::make_unique<AchieveItem>(item);
    it->second->cleanProgress();
    // Slots go to the lowest id naming them; the map is walked again so the choice does not
    // depend on the order of the rows.
    m_slots.fill(nullptr);
    for (auto& [id, p] : m_items)
        if (p->serialID < AchieveItem::kSlotCount && !m_slots[p->serialID]) m_slots[p->serialID] = p.get();
    m_zip.setRebuild(true);
    return true;
}

void AchieveMgr::readTexts() {
    for (auto& [id, p] : m_items) p->freshLanguage();
}

const AchieveItem* AchieveMgr::getItem(int id) const {
    if (id < INT16_MIN || id > INT16_MAX) return nullptr;
    auto it = m_items.find(int16_t(id));
    return it == m_items.end() ? nullptr : it->second.get();
}

// 1. Script reports of the embedded ids (up to 106) are ignored: the stage model counts those.
// 2. An unknown id is ignored.
// 3. The item counts the report.
// 4. On a change: the blob must be rebuilt; a completion is queued for the pop-up and reported
//    to the platform; the stage model is told either way.
void AchieveMgr::pushProgress(int id, int value, bool fromScript) {
    if (fromScript && id <= kLastEmbeddedId) return;
    if (id < INT16_MIN || id > INT16_MAX) return;
    auto it = m_items.find(int16_t(id));
    if (it == m_items.end()) return;
    const int r = it->second->updateProgress(value);
    if (r < 0) return;
    m_zip.setRebuild(true);
    const bool now = r == 1;
    if (now) {
        m_queue.push_back(int16_t(id));
        if (m_onRecord) m_onRecord(int16_t(id));
    }
    if (m_onComplete) m_onComplete(now);
}

uint16_t AchieveMgr::nextQueue() {
    if (m_queue.empty()) return kQueueEmpty;
    const int16_t id = m_queue.front();
    m_queue.pop_front();
    return uint16_t(id);
}

void AchieveMgr::cleanProgress() {
    for (auto& [id, p] : m_items) p->cleanProgress();
    m_zip.setRebuild(true);
}

void AchieveMgr::refullLists() {
    if (!m_onRecord) return;
    for (auto& [id, p] : m_items)
        if (p->completed) m_onRecord(id);
}

// Slots 0 to 17: the slot's item or an empty slot, then the slot marker; then the pending flag
// bits go out as the last byte.
void AchieveMgr::rebuild() {
    m_zip.CleanData();
    for (int slot = 0; slot < AchieveItem::kSlotCount; ++slot) {
        if (m_slots[slot]) m_slots[slot]->Serialize(m_zip);
        else m_zip.SkipSerialize();
        m_zip.SegmentSerialize(isLongSlot(slot));
    }
    m_zip.bitcombine(true);
    m_zip.setRebuild(false);
}

int AchieveMgr::blobLength() {
    if (m_zip.needRebuild()) rebuild();
    return int(m_zip.blobLength());
}

int AchieveMgr::leadout(std::vector<uint8_t>& out, size_t headRoom) {
    const int t = blobLength();
    if (t <= 0) return 0;
    std::vector<uint8_t> buf(headRoom + size_t(t), 0);
    if (!m_zip.writeBlob(buf.data() + headRoom, size_t(t))) return 0;
    out = std::move(buf);
    return t;
}

int AchieveMgr::leadout(uint8_t* out, size_t capacity) {
    const int t = blobLength();
    if (t <= 0 || !m_zip.writeBlob(out, capacity)) return 0;
    return t;
}

// 1. The blob's lengths are checked against each other and its size; a bad blob is refused.
// 2. Slot by slot, while the value stream lasts: the slot's data is read (an item's data, or read
//    over when no item has the slot) and the slot marker checked; only then is the item merged.
// 3. A repeat bit that differs from the item's, a missing marker or data cut short end the merge
//    there; that slot and the later ones keep their local progress.
bool AchieveMgr::syncRecord(const uint8_t* blob, size_t size) {
    if (!blob) return true;
    bool whole = m_zip.loadBlob(blob, size);
    if (whole) {
        for (int slot = 0; slot < AchieveItem::kSlotCount; ++slot) {
            if (m_zip.UnSerializeOver()) break;
            AchieveItem* item = m_slots[slot];
            AchieveItem::Stored stored;
            bool ok = item ? AchieveItem::ReadStored(m_zip, stored) && stored.repeat == item->repeat
                           : m_zip.SkipUnSerialize();
            ok = ok && m_zip.SegmentUnSerialize(isLongSlot(slot));
            if (!ok) {
                whole = false;
                break;
            }
            if (item) item->Merge(stored);
        }
    }
    m_zip.setRebuild(true);
    return whole;
}
