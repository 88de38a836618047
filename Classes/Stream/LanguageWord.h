#pragma once
// The language table: every text the player sees, by numeric word id, in 13 languages, from
// "game_field/config/language.slk" (columns "Name" and the language short names).
//
// Rows after the names: the lead row (its "Name", when 100000 or more, is the largest high word
// id), then the normal words (ids 0..99999, any order), then the high words (100000 and up; the
// first of them ends the normal part). A normal id n lives in slot n, a high id h in slot
// h - 99999 + the largest normal id.
//
// Main thread only, except curLanguage, which the file layer reads when it resolves a path.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/TSingleton.h"

enum LanguageType : unsigned {
    eLangCHS = 0,
    eLangCHT = 1,
    eLangEN = 2,
    eLangJA = 3,
    eLangKO = 4,
    eLangFR = 5,
    eLangIT = 6,
    eLangDE = 7,
    eLangES = 8,
    eLangTR = 9,
    eLangRU = 10,
    eLangPL = 11,
    eLangPT = 12,
    eLangCount = 13,
};

class CLanguageWord : public TSingleton<CLanguageWord> {
public:
    static constexpr const char* kDefaultPath = "game_field/config/language.slk";
    static constexpr int kFirstHighId = 100000;

    CLanguageWord();
    ~CLanguageWord();

    // Loads a language file. An unreadable file changes nothing; a file whose digest equals the
    // last one parsed is not parsed again.
    void Initialize(const char* path);
    void Reset(unsigned language) { curLanguage = language; }
    // The word in the current language, else its English text, else the empty text. Valid until
    // the next reload.
    const std::string& GetRelativeWord(int id) const;
    static std::string ConvertLangTypeToLangShortName(unsigned language);
    void CleanAll();
    static char* GB2BIG5(char* text) { return text; }
    static char* GB21251(char* text) { return text; }

    // Whom to tell that a new file was parsed (the file layer keeps the instance for its
    // language redirection of paths). Called with this instance after every new parse.
    using RegisterFn = void (*)(CLanguageWord*);
    static void SetRegisterHook(RegisterFn fn);

    int32_t WordSlots() const { return wordSlots; }
    int32_t MaxNormalId() const { return maxNormalId; }

    unsigned char fileDigest[16] = {};
    int32_t wordSlots = 0;
    int32_t maxNormalId = 0;
    uint32_t curLanguage = eLangEN;
    const std::string emptyWord;

private:
    using Word = std::array<std::string, eLangCount>;
    // Slot -> index in words, -1 for a slot no row filled. Kept apart from the texts so that a
    // file with sparse ids costs four bytes per unused slot.
    std::vector<int32_t> slots;
    std::vector<Word> words;
};
