/*
 * Turns the server's state into JSON and back, and rebuilds it at start from the state file and
 * then the journal that continues it. The state file comes first because it supplies journalId and
 * journalFolded, which decide whether the journal applies and from which entry number. The same
 * account, report and hot-point writers and readers serve both the whole state and the single
 * journal lines, so a field changed there changes in both. Lookups walk the account list in order
 * and return pointers into it, which a later addition to the list can invalidate.
 */
#include "ServerState.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <openssl/evp.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace gameserver {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Two digits per byte, high half first: the byte 0xAF becomes "af". The loop variable is unsigned
// so that a byte above 0x7F gives an index of 0 to 15 and not a negative one.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Accepts only the form Hex writes: an odd length or an upper-case digit fails. After a bad digit,
// out still holds the bytes decoded before it.
bool Unhex(const std::string& text, std::string* out) {
    if (text.size() % 2) return false;
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        *out += char(hi * 16 + lo);
    }
    return true;
}

void Key(Writer& w, const char* name) { w.Key(name); }
void Str(Writer& w, const char* name, const std::string& v) {
    w.Key(name);
    // The length goes along with the data, so a value with zero bytes inside is written whole.
    w.String(v.data(), rapidjson::SizeType(v.size()));
}
void Int(Writer& w, const char* name, int64_t v) {
    w.Key(name);
    w.Int64(v);
}
void Ints(Writer& w, const char* name, const std::vector<int32_t>& v) {
    w.Key(name);
    w.StartArray();
    for (int32_t x : v) w.Int(x);
    w.EndArray();
}

using Value = rapidjson::Value;

// A missing member or one of another type leaves out untouched, so a caller that ignores the
// result keeps its default.
bool GetStr(const Value& o, const char* name, std::string* out) {
    auto it = o.FindMember(name);
    if (it == o.MemberEnd() || !it->value.IsString()) return false;
    out->assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}
template <typename T>
bool GetInt(const Value& o, const char* name, T* out) {
    auto it = o.FindMember(name);
    if (it == o.MemberEnd() || !it->value.IsInt64()) return false;
    *out = T(it->value.GetInt64());
    return true;
}
// Appends to out, so the vector must start empty. An element that is not a 32-bit integer stops
// the reading, with the earlier ones already added.
bool GetInts(const Value& o, const char* name, std::vector<int32_t>* out) {
    auto it = o.FindMember(name);
    if (it == o.MemberEnd() || !it->value.IsArray()) return false;
    for (const Value& v : it->value.GetArray()) {
        if (!v.IsInt()) return false;
        out->push_back(v.GetInt());
    }
    return true;
}

}  // namespace

std::string ServerState::TokenDigest(const std::string& token) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // An empty result stands for a failed hash; a real digest is 32 bytes, so 64 hex characters,
    // the length ReadAccount asks for.
    if (EVP_Digest(token.data(), token.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
    return Hex(std::string(reinterpret_cast<const char*>(digest), size));
}

Account* ServerState::FindToken(const std::string& token) {
    const std::string digest = TokenDigest(token);
    // A failed hash must not go on to the comparison, where it would match an account whose digest
    // is empty.
    if (digest.empty()) return nullptr;
    for (Account& a : accounts)
        if (a.tokenDigest == digest) return &a;
    return nullptr;
}

Account* ServerState::FindCharacter(int32_t character) {
    // Accounts without a character hold 0, so a search for 0 would return the first of those.
    if (character <= 0) return nullptr;
    for (Account& a : accounts)
        if (a.character == character) return &a;
    return nullptr;
}

// Decodes one code point per round: the lead byte gives the count of continuation bytes and the
// top bits, and each continuation byte adds six bits. For the bytes C3 A9, more is 1 and cp starts
// at 3, then becomes 3 << 6 | 0x29 = 0xE9, which passes.
bool ServerState::ValidName(const std::string& name) {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const size_t n = name.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        size_t more = 0;
        uint32_t cp = 0;
        // Bytes 80 to BF cannot lead a character, C0 and C1 could only start overlong forms, and
        // F5 upward would pass the last code point. That is why the two-byte case needs no
        // overlong check further down.
        if (c < 0x80) cp = c;
        else if (c >= 0xC2 && c <= 0xDF) more = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) more = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) more = 3, cp = c & 0x07;
        else return false;
        // Counts the bytes after the lead byte, which keeps the reads below inside the name. The
        // subtraction cannot wrap, since i is below n.
        if (n - i - 1 < more) return false;
        for (size_t k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates, beyond the last code point, and the control characters.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
            return false;
        i += more + 1;
    }
    return true;
}

std::string ServerState::Printable(const std::string& name) {
    const bool valid = ValidName(name);
    std::string out;
    for (unsigned char c : name) {
        // Doubled for valid and invalid names alike, so a backslash that was in the name can be
        // told from one that starts an escaped byte.
        if (c == '\\') {
            out += "\\\\";
        } else if (!valid && (c < 0x20 || c >= 0x7F)) {
            // Room for the four characters of one escape and the terminator.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// The comma goes in front of each score but the first, and the map keeps the types in rising
// order: scores of 50 for type 200 and 7 for type 201 give "200:50,201:7".
std::string ServerState::ReportLine(const Account& account) {
    std::string scores;
    for (auto [type, score] : account.scores)
        scores += (scores.empty() ? "" : ",") + std::to_string(type) + ":" + std::to_string(score);
    return "account " + std::to_string(account.character) + " " + Printable(account.name) + " digest " +
           account.tokenDigest + " scores " + (scores.empty() ? "-" : scores);
}

// Compares byte by byte, so names that differ only in case are different names. An account without
// a character does not hold its name.
int32_t ServerState::NameOwner(const std::string& name) const {
    for (const Account& a : accounts)
        if (a.character > 0 && a.name == name) return a.character;
    return 0;
}

std::vector<RankRow> ServerState::Ranking(uint32_t type) const {
    std::vector<RankRow> rows;
    for (const Account& a : accounts) {
        auto it = a.scores.find(type);
        if (a.character > 0 && it != a.scores.end()) rows.push_back({a.character, a.name, it->second});
    }
    // Scores of 50 for character 3, 70 for character 5 and 50 for character 2 come out as 5, 2, 3.
    std::stable_sort(rows.begin(), rows.end(), [](const RankRow& x, const RankRow& y) {
        return x.score != y.score ? x.score > y.score : x.character < y.character;
    });
    return rows;
}

namespace {

// JSON keys must be strings, so a ranking type is written as decimal text. The cloud record can
// hold arbitrary bytes, which a JSON string cannot, so it is written as hex.
void WriteAccount(Writer& w, const Account& a) {
    w.StartObject();
    Str(w, "tokenDigest", a.tokenDigest);
    Int(w, "character", a.character);
    Str(w, "name", a.name);
    Key(w, "scores");
    w.StartObject();
    for (auto [type, score] : a.scores) {
        const std::string key = std::to_string(type);
        w.Key(key.c_str());
        w.Uint(score);
    }
    w.EndObject();
    Str(w, "cloud", Hex(a.cloud));
    w.EndObject();
}

void WriteReport(Writer& w, const Report& r) {
    w.StartObject();
    Int(w, "character", r.character);
    Str(w, "table", r.table);
    Str(w, "log", r.log);
    w.EndObject();
}

void WriteHotPoints(Writer& w, const HotPoints& h) {
    w.StartObject();
    Int(w, "character", h.character);
    Int(w, "stageId", h.stageId);
    Int(w, "endReason", h.endReason);
    Int(w, "duration", h.duration);
    Int(w, "scale", h.scale);
    Ints(w, "cells", h.cells);
    Ints(w, "hits", h.hits);
    Ints(w, "misses", h.misses);
    w.EndObject();
}

// Empty when it reads, else the reason.
std::string ReadAccount(const Value& v, Account* a) {
    if (!v.IsObject()) return "an account is not an object";
    std::string cloud;
    // The digest is the one field an account must have, because sign-ins and journal entries find
    // the account by it. The other fields keep their defaults when missing.
    if (!GetStr(v, "tokenDigest", &a->tokenDigest) || a->tokenDigest.size() != 64)
        return "an account without a token digest";
    GetInt(v, "character", &a->character);
    GetStr(v, "name", &a->name);
    if (GetStr(v, "cloud", &cloud) && !Unhex(cloud, &a->cloud)) return "a cloud record is not hex";
    if (auto s = v.FindMember("scores"); s != v.MemberEnd() && s->value.IsObject()) {
        for (const auto& m : s->value.GetObject()) {
            char* end = nullptr;
            // strtoull sets errno on overflow but does not clear it on success, so an old value
            // would look like a failure. The check of end refuses trailing text such as "200x",
            // and the upper limit makes the cast to 32 bits lossless.
            errno = 0;
            const unsigned long long type = std::strtoull(m.name.GetString(), &end, 10);
            if (!end || *end || errno || type > 0xFFFFFFFFull || !m.value.IsUint()) return "a score is not a number";
            a->scores[uint32_t(type)] = m.value.GetUint();
        }
    }
    return {};
}

// Being an object is enough: missing fields keep their zero or empty defaults.
std::string ReadReport(const Value& v, Report* r) {
    if (!v.IsObject()) return "a report is not an object";
    GetInt(v, "character", &r->character);
    GetStr(v, "table", &r->table);
    GetStr(v, "log", &r->log);
    return {};
}

std::string ReadHotPoints(const Value& v, HotPoints* h) {
    if (!v.IsObject()) return "a hot-point report is not an object";
    GetInt(v, "character", &h->character);
    GetInt(v, "stageId", &h->stageId);
    GetInt(v, "endReason", &h->endReason);
    GetInt(v, "duration", &h->duration);
    GetInt(v, "scale", &h->scale);
    GetInts(v, "cells", &h->cells);
    GetInts(v, "hits", &h->hits);
    GetInts(v, "misses", &h->misses);
    return {};
}

// Builds one line such as {"n":7,"report":{...}}, where kind is the member name ApplyJournal looks
// for. The writer adds no line breaks and escapes those inside strings, so the only raw line end
// is the last character. ApplyJournal depends on that when it splits the text.
template <typename T, typename WriteFn>
std::string Entry(int64_t n, const char* kind, const T& item, WriteFn write) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    Int(w, "n", n);
    Key(w, kind);
    write(w, item);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace

std::string ServerState::ToJson() const {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    Int(w, "nextCharacter", nextCharacter);
    // Left out when empty, which reads back as empty. The journalLast field is not written at all,
    // since FromJson sets it from journalFolded.
    if (!journalId.empty()) Str(w, "journalId", journalId);
    Int(w, "journalFolded", journalFolded);
    Key(w, "accounts");
    w.StartArray();
    for (const Account& a : accounts) WriteAccount(w, a);
    w.EndArray();
    Key(w, "reports");
    w.StartArray();
    for (const Report& r : reports) WriteReport(w, r);
    w.EndArray();
    Key(w, "hotPoints");
    w.StartArray();
    for (const HotPoints& h : hotPoints) WriteHotPoints(w, h);
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool ServerState::FromJson(const std::string& text, std::string* error) {
    *this = ServerState();
    // Accounts and reports are added one by one while reading, so a failure in a later one has to
    // wipe what the earlier ones left.
    auto fail = [&](const std::string& why) {
        *this = ServerState();
        if (error) *error = why;
        return false;
    };
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return fail("not a JSON object");
    GetInt(doc, "nextCharacter", &nextCharacter);
    // A missing member keeps the default of 1 and passes. Numbering must not start lower, because
    // 0 stands for no character.
    if (nextCharacter < 1) return fail("nextCharacter below 1");
    GetStr(doc, "journalId", &journalId);
    GetInt(doc, "journalFolded", &journalFolded);
    // What the file holds counts as applied up to this number, so ApplyJournal starts with the
    // entry after it.
    journalLast = journalFolded;
    if (auto it = doc.FindMember("accounts"); it != doc.MemberEnd()) {
        if (!it->value.IsArray()) return fail("accounts is not a list");
        for (const Value& v : it->value.GetArray()) {
            Account a;
            if (std::string why = ReadAccount(v, &a); !why.empty()) return fail(why);
            // Keeps the next number above those in use: a stored 10 with an account holding
            // character 12 becomes 13. Without this a new character could get a number that is
            // already taken.
            if (a.character >= nextCharacter) nextCharacter = a.character + 1;
            accounts.push_back(std::move(a));
        }
    }
    // Unlike accounts, a member here that is not a list is passed over; a bad element inside a
    // list still fails the whole read.
    if (auto it = doc.FindMember("reports"); it != doc.MemberEnd() && it->value.IsArray()) {
        for (const Value& v : it->value.GetArray()) {
            Report r;
            if (std::string why = ReadReport(v, &r); !why.empty()) return fail(why);
            reports.push_back(std::move(r));
        }
    }
    if (auto it = doc.FindMember("hotPoints"); it != doc.MemberEnd() && it->value.IsArray()) {
        for (const Value& v : it->value.GetArray()) {
            HotPoints h;
            if (std::string why = ReadHotPoints(v, &h); !why.empty()) return fail(why);
            hotPoints.push_back(std::move(h));
        }
    }
    return true;
}

// Carries the whole account and not just the change, so the newest entry for an account is enough
// to restore it.
std::string ServerState::JournalEntry(int64_t n, const Account& account) {
    return Entry(n, "account", account, WriteAccount);
}
std::string ServerState::JournalEntry(int64_t n, const Report& report) {
    return Entry(n, "report", report, WriteReport);
}
std::string ServerState::JournalEntry(int64_t n, const HotPoints& points) {
    return Entry(n, "hotPoints", points, WriteHotPoints);
}

// The head carries an id but no entry number; ApplyJournal compares the id with journalId before
// it takes an entry.
std::string ServerState::JournalHead(const std::string& id) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    Str(w, "journal", id);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

// Each entry changes the state as soon as it is read, so after a failure the entries before the
// bad line stay applied. Load clears the state in that case; another caller has to do the same or
// accept a partial one.
bool ServerState::ApplyJournal(const std::string& text, std::string* error) {
    size_t at = 0;
    int line = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // cut short: it was never answered
        ++line;
        rapidjson::Document doc;
        doc.Parse(text.data() + at, end - at);
        // Moved on before the checks, because each continue below would otherwise read the same
        // line again without end.
        at = end + 1;
        int64_t n = 0;
        auto fail = [&](const char* why) {
            if (error) *error = "journal line " + std::to_string(line) + ": " + why;
            return false;
        };
        if (line == 1) {
            std::string id;
            if (doc.HasParseError() || !doc.IsObject() || !GetStr(doc, "journal", &id)) return fail("no journal head");
            // A state without a journal id takes no journal. The result is still true, so Load
            // carries on with the state file alone.
            if (journalId.empty() || id != journalId) return true;  // not this file's journal
            continue;
        }
        if (doc.HasParseError() || !doc.IsObject() || !GetInt(doc, "n", &n) || n <= 0) return fail("not an entry");
        // With journalFolded at 5, entries 1 to 5 are skipped and 6 is applied; applying an old
        // one again would add its report a second time. The mark rises with each applied entry, so
        // a repeated number is skipped as well, while gaps in the numbers are accepted.
        if (n <= journalLast) continue;  // folded into the file already
        std::string why;
        if (auto it = doc.FindMember("account"); it != doc.MemberEnd()) {
            Account a;
            why = ReadAccount(it->value, &a);
            if (why.empty()) {
                if (a.character >= nextCharacter) nextCharacter = a.character + 1;
                // The digest identifies the account: an entry replaces the account that has the
                // same one, keeping its place in the list, or adds a new account. The last entry
                // for an account therefore wins.
                auto same = std::find_if(accounts.begin(), accounts.end(),
                                         [&](const Account& o) { return o.tokenDigest == a.tokenDigest; });
                if (same != accounts.end()) *same = std::move(a);
                else accounts.push_back(std::move(a));
            }
        } else if (auto it = doc.FindMember("report"); it != doc.MemberEnd()) {
            Report r;
            why = ReadReport(it->value, &r);
            if (why.empty()) reports.push_back(std::move(r));
        } else if (auto it = doc.FindMember("hotPoints"); it != doc.MemberEnd()) {
            HotPoints h;
            why = ReadHotPoints(it->value, &h);
            if (why.empty()) hotPoints.push_back(std::move(h));
        } else {
            why = "an entry of no known kind";
        }
        if (!why.empty()) return fail(why.c_str());
        journalLast = n;
    }
    return true;
}

bool ServerState::Load(const std::string& path, std::string* error) {
    *this = ServerState();
    // Without a state file journalId stays empty, so ApplyJournal takes nothing from a journal
    // that may still lie beside it.
    if (std::ifstream in(path, std::ios::binary); in) {
        std::stringstream text;
        text << in.rdbuf();
        if (!FromJson(text.str(), error)) return false;
    }
    std::ifstream journal(JournalPath(path), std::ios::binary);
    if (!journal) return true;
    std::stringstream lines;
    lines << journal.rdbuf();
    // The lines before the bad one are already in the state, so it is emptied here to match what a
    // failed FromJson leaves.
    if (!ApplyJournal(lines.str(), error)) {
        *this = ServerState();
        return false;
    }
    journalFolded = journalLast;  // as the file will hold it once written
    return true;
}

// Writes journalId and journalFolded as they stand and does not touch the journal, so the caller
// must set both before the call.
bool ServerState::Save(const std::string& path) const {
    const std::string temp = path + ".tmp";
    const std::string text = ToJson();
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The call stands before the && so that it runs even after an earlier failure; the file has to
    // be closed in any case. Flush and close are checked because buffered data may fail to reach a
    // full disk only then.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    // Reached only after a complete write and close, so a failure up to here leaves the old file
    // in place.
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

}  // namespace gameserver
