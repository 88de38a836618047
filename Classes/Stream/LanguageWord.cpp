/*
 * Loads the word table and answers lookups by word id in the current language. Initialize reads
 * the whole file, skips it if its digest is unchanged, sizes the slot table in a first pass over
 * the ids and fills it in a second. Slots hold indexes into the list of words, and GetRelativeWord
 * repeats the same id-to-slot arithmetic to find a text. After a load the registered hook is told
 * of the instance.
 */
#include "Stream/LanguageWord.h"

#include <cstdlib>
#include <cstring>

#include "Common/MD5Manager.h"
#include "Common/NewFileReadSLK.h"
#include "Common/TableFileRead.h"
#include "engine/Log.h"

namespace {

// In the order of LanguageType, whose values index this array; the names are also the column heads
// looked up in the file.
const char* const kColumns[eLangCount] = {"CHS", "CHT", "EN", "JA", "KO", "FR", "IT",
                                          "DE",  "ES",  "TR", "RU", "PL", "PT"};
CLanguageWord::RegisterFn g_register = nullptr;

// The engine's assertion log: where, and what.
void reportSlot(int line, int id, const char* what) {
    engine::log("assert: LanguageWord.cpp Initialize:%d word %d %s", line, id, what);
}

}  // namespace

CLanguageWord::CLanguageWord() { m_sSingleton = this; }

CLanguageWord::~CLanguageWord() {
    // A later instance may have taken over the singleton, and then it must be left alone.
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

void CLanguageWord::SetRegisterHook(RegisterFn fn) { g_register = fn; }

void CLanguageWord::CleanAll() {
    slots.clear();
    words.clear();
    wordSlots = 0;
    maxNormalId = 0;
}

std::string CLanguageWord::ConvertLangTypeToLangShortName(unsigned language) {
    // An unknown language gets the name CHS.
    return language < eLangCount ? kColumns[language] : kColumns[eLangCHS];
}

void CLanguageWord::Initialize(const char* path) {
    unsigned size = 0;
    unsigned char* data = TableFileRead(path, &size);
    if (!data) return;

    // The digest covers every byte of the read: the file, its marker and the zero byte after it.
    unsigned char digest[16];
    CMD5_Manager::Digest(data, size, 0, digest);
    if (std::memcmp(digest, fileDigest, sizeof digest) == 0) {
        std::free(data);
        return;
    }

    LangFileReadSLK reader;
    bool parsed;
    // A file that starts with "UTF8" is read from its fifth byte without charset conversion; one
    // without the marker is converted.
    if (size >= 4 && std::memcmp(data, "UTF8", 4) == 0) {
        reader.setCharsetConvert(false);
        parsed = reader.GetInfoFromMemory(data + 4, size - 4);
    } else {
        reader.setCharsetConvert(true);
        parsed = reader.GetInfoFromMemory(data, size);
    }
    std::free(data);
    // Stored even when parsing failed, so the same bytes are not parsed again.
    std::memcpy(fileDigest, digest, sizeof digest);

    if (parsed) {
        // The old words are dropped only after a successful parse.
        CleanAll();
        const int nameColumn = reader.GetColByName("Name");
        auto idOf = [&](unsigned row) -> const TSLKValue* {
            return nameColumn < 0 ? nullptr : reader.GetValue(row, unsigned(nameColumn));
        };
        const unsigned rows = reader.RowCount();

        // The lead row reserves the high slots; never more than the file has rows for.
        int64_t reserved = 0;
        if (const TSLKValue* lead = idOf(0); lead && lead->ToInt32() >= kFirstHighId) {
            // A lead id of 100002 reserves 3 slots, for the ids 100000 to 100002.
            reserved = int64_t(lead->ToInt32()) - (kFirstHighId - 1);
            if (reserved > int64_t(rows)) reserved = int64_t(rows);
        }
        for (unsigned r = 1; r < rows; ++r) {
            const TSLKValue* id = idOf(r);
            int n = id ? id->ToInt32() : 0;
            if (n >= kFirstHighId) break;
            if (n > maxNormalId) maxNormalId = n;
        }
        // With 3 reserved slots and 500 as the largest normal id there are 504: 0 to 500 for
        // normal words and 501 to 503 for high ones.
        wordSlots = int32_t(reserved + maxNormalId + 1);
        slots.assign(size_t(wordSlots), -1);

        for (unsigned r = 1; r < rows; ++r) {
            const TSLKValue* idCell = idOf(r);
            int id = idCell ? idCell->ToInt32() : 0;
            if (id < 0) continue;  // a negative id has no slot
            // Continuing that example, id 100000 gets slot 1 + 500 = 501. The 64-bit type keeps
            // the sum from overflowing.
            int64_t slot = id >= kFirstHighId ? int64_t(id) - (kFirstHighId - 1) + maxNormalId : id;
            // A normal id after the high part began, beyond the normal slots, has no slot either.
            if (slot >= wordSlots || (id < kFirstHighId && id > maxNormalId)) {
                reportSlot(123, id, "has no slot");
                continue;
            }
            int32_t& index = slots[size_t(slot)];
            if (index < 0) {
                index = int32_t(words.size());
                words.emplace_back();
            } else if (!words[size_t(index)][eLangCHS].empty()) {
                // A repeat is noticed by the CHS text of the earlier row; one whose CHS text was
                // empty is overwritten without a report.
                reportSlot(125, id, "is repeated; the later row wins");
            }
            Word& word = words[size_t(index)];
            for (unsigned lang = 0; lang < eLangCount; ++lang) {
                int column = reader.GetColByName(kColumns[lang]);
                TSLKValue* cell = column < 0 ? nullptr : reader.GetValue(r, unsigned(column));
                word[lang] = cell ? cell->ToString() : "";  // a missing column reads as empty
            }
        }
    }
    if (g_register) g_register(this);
}

const std::string& CLanguageWord::GetRelativeWord(int id) const {
    // Must stay the same arithmetic as in Initialize, or high ids would find other words.
    int64_t slot = id >= kFirstHighId ? int64_t(id) - (kFirstHighId - 1) + maxNormalId : id;
    if (slot < 0 || slot >= wordSlots || size_t(slot) >= slots.size()) return emptyWord;
    if (curLanguage >= eLangCount) return emptyWord;
    int32_t index = slots[size_t(slot)];
    if (index < 0) return emptyWord;
    const Word& word = words[size_t(index)];
    const std::string& text = word[curLanguage];
    // A missing translation falls back to English, which may itself be empty.
    return text.empty() ? word[eLangEN] : text;
}
