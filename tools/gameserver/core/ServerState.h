#pragma once
// What the game server keeps between runs: accounts by sign-in token (kept only as its SHA-256
// digest, so the file holds no token a reader could sign in with), each with its character,
// its best score per ranking type and its cloud record, and the reports the clients sent. Kept in
// one JSON file (written whole to a temporary file and renamed over the old one) and a journal
// beside it (PATH.journal): a head line naming the journal, then one numbered JSON line per change,
// appended before the change is answered. Each writing of the file names a new journal, so a
// journal is applied only to the file it continues: not to a file written after it (which holds
// its changes already) nor to another file put in its place.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gameserver {

struct Account {
    std::string tokenDigest;  // TokenDigest of the sign-in token
    int32_t character = 0;    // 0: no character yet
    std::string name;
    std::map<uint32_t, uint32_t> scores;  // ranking type -> best score
    std::string cloud;                    // the cloud record's bytes
};

struct Report {
    int32_t character = 0;
    std::string table;
    std::string log;
};

struct HotPoints {
    int32_t character = 0;
    int32_t stageId = 0, endReason = 0, duration = 0, scale = 0;
    std::vector<int32_t> cells, hits, misses;
};

struct RankRow {
    int32_t character = 0;
    std::string name;
    uint32_t score = 0;
};

class ServerState {
public:
    std::vector<Account> accounts;
    std::vector<Report> reports;
    std::vector<HotPoints> hotPoints;
    int32_t nextCharacter = 1;
    std::string journalId;      // the journal that continues this file
    int64_t journalFolded = 0;  // the last journal entry the state file holds
    int64_t journalLast = 0;    // the last journal entry applied (Load)

    // The lower-case hexadecimal SHA-256 of a sign-in token.
    static std::string TokenDigest(const std::string& token);
    Account* FindToken(const std::string& token);
    Account* FindCharacter(int32_t character);
    // A name a character may take: valid UTF-8 with no control character.
    static bool ValidName(const std::string& name);
    // A name for a line of text: as it stands when valid (a backslash doubled), else every byte
    // outside printable ASCII as \xNN.
    static std::string Printable(const std::string& name);
    // An account as one line of text (no line end): "account CHARACTER NAME digest DIGEST scores
    // TYPE:SCORE,..." ("-" for none), the name Printable.
    static std::string ReportLine(const Account& account);
    // The ranking types the server keeps tables for.
    static bool RankingType(uint32_t type) { return type >= 200 && type <= 211 && type != 210; }
    // The character that holds this name, 0 for none.
    int32_t NameOwner(const std::string& name) const;
    // The ranking list of a type: every character with a score of that type, best first (ties by
    // the older character).
    std::vector<RankRow> Ranking(uint32_t type) const;

    std::string ToJson() const;
    // False with a reason for text that is not a state (the state is then left empty).
    bool FromJson(const std::string& text, std::string* error);
    // Journal lines (each ends with a line end): the account as it now stands, a report, hot points.
    static std::string JournalEntry(int64_t n, const Account& account);
    static std::string JournalEntry(int64_t n, const Report& report);
    static std::string JournalEntry(int64_t n, const HotPoints& points);
    // The journal's first line.
    static std::string JournalHead(const std::string& id);
    // Applies the entries above journalFolded of the journal named journalId (another journal is
    // left alone); a last line without its line end (a write cut short, never answered) is left
    // out. False with a reason for a line that does not read.
    bool ApplyJournal(const std::string& text, std::string* error);
    // Reads the file and its journal; a missing file is an empty state (true), a broken one false
    // with a reason.
    bool Load(const std::string& path, std::string* error);
    static std::string JournalPath(const std::string& path) { return path + ".journal"; }
    // Writes path + ".tmp", then renames it over path: a reader sees the old file or the new one.
    bool Save(const std::string& path) const;
};

}  // namespace gameserver
