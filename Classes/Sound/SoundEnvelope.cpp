/*
 * Turns a table of sound names into playable sounds. ReloadAudioList parses the table into a map
 * from name to a weighted chain of files; PlayEnve looks a name up, draws one entry by weight,
 * gets its encoded bytes and hands them to the mixer. MemPreload keeps a group's bytes in the
 * entries themselves and remembers the group, so that a reload can fetch them again. The map owns
 * the chain heads and a head owns the entries behind it, so a pointer from FindEnve lasts only
 * until a reload replaces the table.
 */
#include "Sound/SoundEnvelope.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "Common/MD5Manager.h"
#include "Common/NewFileReadSLK.h"
#include "Common/PlatRandom.h"
#include "Common/TableFileRead.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"

// ---------------------------------------------------------------------------------------------
// Weighted entries

SD_SINGLE_ENVE::SD_SINGLE_ENVE() : szPath{}, wWeight(0), pNext(nullptr), nGroup(0), byVolume(0), bHold(false) {}

SD_SINGLE_ENVE::~SD_SINGLE_ENVE() {
    // Frees the chain one entry at a time, so a long list cannot exhaust the stack.
    SD_SINGLE_ENVE* p = pNext;
    pNext = nullptr;
    while (p) {
        SD_SINGLE_ENVE* next = p->pNext;
        // Cut the link first, so the entry's own destructor finds no chain behind it and does not
        // recurse.
        p->pNext = nullptr;
        delete p;
        p = next;
    }
}

bool SD_SINGLE_ENVE::SetPath(const char* path) {
    // A null path counts as an empty one and succeeds; 255 characters are the most that fit before
    // the closing zero.
    size_t n = path ? std::strlen(path) : 0;
    if (n >= sizeof szPath) {
        szPath[0] = 0;
        return false;
    }
    if (n) std::memcpy(szPath, path, n);
    szPath[n] = 0;
    return true;
}

// wCount starts at 1 because the head is itself an entry. Whoever sets the head's wWeight must
// copy it to wTotalWeight, since Append adds only the new entry's weight.
SD_GROUP_ENVE::SD_GROUP_ENVE() : wTotalWeight(0), wCount(1) {}

void SD_GROUP_ENVE::Append(SD_SINGLE_ENVE* entry) {
    if (!entry) return;
    SD_SINGLE_ENVE* last = this;
    while (last->pNext) last = last->pNext;
    last->pNext = entry;
    entry->pNext = nullptr;
    // The sum is taken as int, so it cannot wrap before the cap: 65000 + 1000 gives 65535, not
    // 464.
    wTotalWeight = uint16_t(std::min(0xFFFF, wTotalWeight + entry->wWeight));
    if (wCount < 0xFFFF) ++wCount;
}

SD_SINGLE_ENVE* SD_GROUP_ENVE::PickByDraw(int r) {
    if (wTotalWeight == 0) return this;
    // With weights 2, 0, 3 a draw of 1 falls to -1 at the first entry, while 2 goes to 0, stays 0
    // and falls to -3 at the third; an entry of weight 0 is passed over.
    for (SD_SINGLE_ENVE* e = this; e; e = e->pNext) {
        r -= e->wWeight;
        if (r < 0) return e;
    }
    // r was at or past the total: the last entry with a weight.
    SD_SINGLE_ENVE* chosen = this;
    for (SD_SINGLE_ENVE* e = this; e; e = e->pNext)
        if (e->wWeight) chosen = e;
    return chosen;
}

SD_SINGLE_ENVE* SD_GROUP_ENVE::Pick() {
    if (wTotalWeight == 0) return this;
    // PlatRangeRand is given a short, so only totals up to 32767 go through it. Larger ones reduce
    // a raw draw, masked so that the remainder cannot be negative.
    int r = wTotalWeight <= 0x7FFF ? PlatRangeRand(short(wTotalWeight))
                                   : int((PlatNextRand() & 0x7FFFFFFF) % wTotalWeight);
    return PickByDraw(r);
}

// ---------------------------------------------------------------------------------------------
// SoundEnvelope

namespace {

// Reads an integer column, or the fallback when the table has no such column.
int ColumnInt(NewFileReadSLK& slk, const char* column, int fallback) {
    TSLKValue* v = slk.GetData(column);
    return v ? v->ToInt32() : fallback;
}

void ContentError(const std::string& message) {
    engine::log("sound: %s", message.c_str());
    engine::MessageBox(message.c_str(), "error");
}

}  // namespace

SoundEnvelope::SoundEnvelope() {
    m_sSingleton = this;
    Start();
}

SoundEnvelope::~SoundEnvelope() {
    Destroy();
    FreeNames();
    // Cleared only while it still points here, so a newer instance stays registered.
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

void SoundEnvelope::FreeNames() {
    for (auto& [name, group] : m_names) delete group;
    m_names.clear();
}

// The result tells whether a table exists, not whether this call loaded one: a failed read with an
// older table in place still gives true. The new table is built in full before the old one is
// touched.
bool SoundEnvelope::ReloadAudioList(const char* path) {
    if (!path) return !m_names.empty();
    unsigned size = 0;
    unsigned char* raw = TableFileRead(path, &size);
    if (!raw) {
        ContentError(std::string("cannot read the audio list ") + path);
        return !m_names.empty();
    }
    std::unique_ptr<unsigned char, decltype(&std::free)> buffer(raw, &std::free);
    // The size counts the zero byte behind the data.
    unsigned length = size > 0 ? size - 1 : 0;
    unsigned char digest[16];
    CMD5_Manager::Digest(raw, length, 0, digest);
    if (m_haveDigest && std::memcmp(digest, m_digest, sizeof digest) == 0) return true;

    NewFileReadSLK slk;
    unsigned char* text = raw;
    unsigned textSize = size;
    bool utf8 = length >= 4 && std::memcmp(raw, "UTF8", 4) == 0;
    if (utf8) {
        text += 4;
        textSize -= 4;
    }
    slk.setCharsetConvert(!utf8);
    slk.GetInfoFromMemory(text, textSize);
    // Checked before the rows are read, because the loop uses both columns' values without a null
    // test.
    if (slk.GetColByName("Name") < 0 || slk.GetColByName("File") < 0) {
        ContentError(std::string("the audio list ") + path + " has no Name or File column");
        return !m_names.empty();
    }

    std::map<std::string, SD_GROUP_ENVE*> names;
    int skipped = 0;
    for (int row = slk.GetSecondRow(); row != -1; row = slk.GetNextRow()) {
        std::string name = slk.GetData("Name")->ToString();
        std::string file = slk.GetData("File")->ToString();
        if (name.empty() && file.empty()) continue;
        std::string full = std::string(kAudioFolder) + file;
        // Tests the length before anything is allocated. The folder takes 17 characters, so a file
        // name may have up to 238.
        SD_SINGLE_ENVE probe;
        if (name.empty() || file.empty() || !probe.SetPath(full.c_str())) {
            ++skipped;
            continue;
        }
        auto it = names.find(name);
        SD_SINGLE_ENVE* entry = it == names.end() ? new SD_GROUP_ENVE : new SD_SINGLE_ENVE;
        entry->SetPath(full.c_str());
        entry->wWeight = uint16_t(std::clamp(ColumnInt(slk, "Weight", 1), 0, 0xFFFF));
        entry->nGroup = ColumnInt(slk, "Group", 0);
        entry->byVolume = uint8_t(std::clamp(ColumnInt(slk, "Volume", 200), 0, 200));
        entry->bHold = ColumnInt(slk, "Hold", 0) != 0;
        if (it == names.end()) {
            auto* head = static_cast<SD_GROUP_ENVE*>(entry);
            // Append counts only later rows, so the head's own weight is entered here: rows of
            // weight 3 and 2 give 3, then 5.
            head->wTotalWeight = entry->wWeight;
            names.emplace(name, head);
        } else {
            it->second->Append(entry);
        }
    }
    if (skipped) engine::log("sound: %d rows of %s without a name or a usable file were left out", skipped, path);

    FreeNames();
    m_names.swap(names);
    // Stored only after a successful parse, so a rejected file is tried again on the next call.
    std::memcpy(m_digest, digest, sizeof digest);
    m_haveDigest = true;
    ++m_loads;
    // MemPreload inserts the group into the set being walked; it is already there, so the set does
    // not change.
    for (int group : m_preloaded) MemPreload(group);
    return true;
}

SD_GROUP_ENVE* SoundEnvelope::FindEnve(const char* name) {
    if (!name) return nullptr;
    auto it = m_names.find(name);
    return it == m_names.end() ? nullptr : it->second;
}

SoundBytes SoundEnvelope::ReadSound(const SD_SINGLE_ENVE& entry) {
    // Handing out the shared pointer lets a playing sound keep the bytes after MemErase or a
    // reload drops the entry's reference.
    if (entry.preload) return entry.preload;
    engine::Data data = engine::FileUtils::getInstance()->getDataFromFile(entry.szPath);
    if (data.isNull()) return nullptr;
    const unsigned char* p = data.getBytes();
    return std::make_shared<const std::vector<uint8_t>>(p, p + data.getSize());
}

unsigned char SoundEnvelope::PlayEnve(const char* name, int channel, unsigned flags) {
    SD_GROUP_ENVE* group = FindEnve(name);
    if (!group) return SD_HANDLE_NONE;
    SD_SINGLE_ENVE* entry = group->Pick();
    SoundBytes bytes = ReadSound(*entry);
    if (!bytes) {
        engine::log("sound: %s: cannot read %s", name, entry->szPath);
        return SD_HANDLE_NONE;
    }
    SoundPlayRequest request;
    request.bytes = std::move(bytes);
    request.name = name;
    request.volume = entry->byVolume;
    request.hold = entry->bHold;
    std::string error;
    unsigned char handle = Mixer().Play(request, channel, flags, &error);
    if (handle == SD_HANDLE_NONE && !error.empty()) engine::log("sound: %s", error.c_str());
    return handle;
}

int SoundEnvelope::MemPreload(int group) {
    // Remembered even when no entry has this group yet, so a reload that brings some will preload
    // them.
    m_preloaded.insert(group);
    std::map<std::string, SoundBytes> read;  // entries sharing a file share its bytes
    int held = 0;
    for (auto& [name, head] : m_names) {
        for (SD_SINGLE_ENVE* e = head; e; e = e->pNext) {
            if (e->nGroup != group) continue;
            if (!e->preload) {
                auto it = read.find(e->szPath);
                // A failed read is stored as null too, so a file shared by several entries is
                // tried once per call.
                if (it == read.end()) it = read.emplace(e->szPath, ReadSound(*e)).first;
                e->preload = it->second;
                if (!e->preload) engine::log("sound: cannot preload %s", e->szPath);
            }
            held += e->preload != nullptr;
        }
    }
    return held;
}

void SoundEnvelope::MemErase(int group) {
    m_preloaded.erase(group);
    for (auto& [name, head] : m_names)
        for (SD_SINGLE_ENVE* e = head; e; e = e->pNext)
            if (e->nGroup == group) e->preload.reset();
}
