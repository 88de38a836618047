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
    if (EVP_Digest(token.data(), token.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
    return Hex(std::string(reinterpret_cast<const char*>(digest), size));
}

Account* ServerState::FindToken(const std::string& token) {
    const std::string digest = TokenDigest(token);
    if (digest.empty()) return nullptr;
    for (Account& a : accounts)
        if (a.tokenDigest == digest) return &a;
    return nullptr;
}

Account* ServerState::FindCharacter(int32_t character) {
    if (character <= 0) return nullptr;
    for (Account& a : accounts)
        if (a.character == character) return &a;
    return nullptr;
}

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
    std::stable_sort(rows.begin(), rows.end(), [](const RankRow& x, const RankRow& y) {
        return x.score != y.score ? x.score > y.score : x.character < y.character;
    });
    return rows;
}

std::string ServerState::ToJson() const {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    Int(w, "nextCharacter", nextCharacter);
    Key(w, "accounts");
    w.StartArray();
    for (const Account& a : accounts) {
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
    w.EndArray();
    Key(w, "reports");
    w.StartArray();
    for (const Report& r : reports) {
        w.StartObject();
        Int(w, "character", r.character);
        Str(w, "table", r.table);
        Str(w, "log", r.log);
        w.EndObject();
    }
    w.EndArray();
    Key(w, "hotPoints");
    w.StartArray();
    for (const HotPoints& h : hotPoints) {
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
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool ServerState::FromJson(const std::string& text, std::string* error) {
    *this = ServerState();
    auto fail = [&](const std::string& why) {
        *this = ServerState();
        if (error) *error = why;
        return false;
    };
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return fail("not a JSON object");
    GetInt(doc, "nextCharacter", &nextCharacter);
    if (nextCharacter < 1) return fail("nextCharacter below 1");
    if (auto it = doc.FindMember("accounts"); it != doc.MemberEnd()) {
        if (!it->value.IsArray()) return fail("accounts is not a list");
        for (const Value& v : it->value.GetArray()) {
            if (!v.IsObject()) return fail("an account is not an object");
            Account a;
            std::string cloud;
            if (!GetStr(v, "tokenDigest", &a.tokenDigest) || a.tokenDigest.size() != 64)
                return fail("an account without a token digest");
            GetInt(v, "character", &a.character);
            GetStr(v, "name", &a.name);
            if (GetStr(v, "cloud", &cloud) && !Unhex(cloud, &a.cloud)) return fail("a cloud record is not hex");
            if (auto s = v.FindMember("scores"); s != v.MemberEnd() && s->value.IsObject()) {
                for (const auto& m : s->value.GetObject()) {
                    char* end = nullptr;
                    const unsigned long type = std::strtoul(m.name.GetString(), &end, 10);
                    if (!end || *end || !m.value.IsUint()) return fail("a score is not a number");
                    a.scores[uint32_t(type)] = m.value.GetUint();
                }
            }
            if (a.character >= nextCharacter) nextCharacter = a.character + 1;
            accounts.push_back(std::move(a));
        }
    }
    if (auto it = doc.FindMember("reports"); it != doc.MemberEnd() && it->value.IsArray()) {
        for (const Value& v : it->value.GetArray()) {
            if (!v.IsObject()) return fail("a report is not an object");
            Report r;
            GetInt(v, "character", &r.character);
            GetStr(v, "table", &r.table);
            GetStr(v, "log", &r.log);
            reports.push_back(std::move(r));
        }
    }
    if (auto it = doc.FindMember("hotPoints"); it != doc.MemberEnd() && it->value.IsArray()) {
        for (const Value& v : it->value.GetArray()) {
            if (!v.IsObject()) return fail("a hot-point report is not an object");
            HotPoints h;
            GetInt(v, "character", &h.character);
            GetInt(v, "stageId", &h.stageId);
            GetInt(v, "endReason", &h.endReason);
            GetInt(v, "duration", &h.duration);
            GetInt(v, "scale", &h.scale);
            GetInts(v, "cells", &h.cells);
            GetInts(v, "hits", &h.hits);
            GetInts(v, "misses", &h.misses);
            hotPoints.push_back(std::move(h));
        }
    }
    return true;
}

bool ServerState::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *this = ServerState();
        return true;
    }
    std::stringstream text;
    text << in.rdbuf();
    return FromJson(text.str(), error);
}

bool ServerState::Save(const std::string& path) const {
    const std::string temp = path + ".tmp";
    const std::string text = ToJson();
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

}  // namespace gameserver
