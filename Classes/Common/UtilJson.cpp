/*
 * Looks a member up by name, checks its JSON type and only then writes the caller's output. The
 * scalar and array readers all go through findMember, and readLoc builds on readVec2 with a local
 * vector so that a failed read leaves the caller's cell alone. The readers for lists append, so a
 * caller that wants only the new values must clear the vector first.
 */
#include "Common/UtilJson.h"

#include <cmath>
#include <cstring>

// Comparing length and bytes keeps a key with an embedded NUL from matching its shorter prefix.
// With duplicate names the first member wins.
const UtilJson::Value* UtilJson::findMember(const Value& object, const char* name) {
    if (!name || !object.IsObject()) return nullptr;
    const size_t length = std::strlen(name);
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        const Value& key = it->name;
        if (key.GetStringLength() == length && std::memcmp(key.GetString(), name, length) == 0) return &it->value;
    }
    return nullptr;
}

bool UtilJson::readInt32(const Value& object, const char* name, int32_t& out) {
    const Value* v = findMember(object, name);
    // IsInt refuses fractions and values outside 32 bits, so 3.5 and 3000000000 both return false.
    if (!v || !v->IsInt()) return false;
    out = v->GetInt();
    return true;
}

bool UtilJson::readFloat(const Value& object, const char* name, float& out) {
    const Value* v = findMember(object, name);
    if (!v || !v->IsNumber()) return false;
    out = float(v->GetDouble());
    return true;
}

bool UtilJson::readStr(const Value& object, const char* name, std::string& out) {
    const Value* v = findMember(object, name);
    if (!v || !v->IsString()) return false;
    out = std::string(v->GetString());  // up to the first NUL
    return true;
}

bool UtilJson::readVec2(const Value& object, const char* name, engine::Vec2& out) {
    const Value* v = findMember(object, name);
    if (!v || !v->IsArray()) return false;
    const rapidjson::SizeType n = v->Size();
    // Only the two elements that are used get checked: [1, 2, "x"] is accepted, and an empty array
    // succeeds without changing out.
    for (rapidjson::SizeType i = 0; i < n && i < 2; ++i)
        if (!(*v)[i].IsNumber()) return false;
    if (n > 0) out.x = float((*v)[0].GetDouble());
    if (n > 1) out.y = float((*v)[1].GetDouble());
    return true;
}

namespace {
// Toward zero, then the low 16 bits as a cell number (values past the 32-bit range saturate
// first, so nothing is converted out of range).
int16_t truncToCell(float f) {
    double t = std::trunc(double(f));
    // Written as a negated comparison so that NaN, which fails every ordering test, also lands on
    // the lower limit instead of reaching the integer cast.
    if (!(t >= -2147483648.0)) t = -2147483648.0;
    if (t > 2147483647.0) t = 2147483647.0;
    // Keeping the low 16 bits wraps large values: 40000.7 becomes 40000 and then -25536.
    return static_cast<int16_t>(static_cast<int32_t>(t));
}
}  // namespace

bool UtilJson::readLoc(const Value& object, const char* name, Loc& out) {
    engine::Vec2 v(0.f, 0.f);
    if (!readVec2(object, name, v)) return false;
    out.x = truncToCell(v.x);
    out.y = truncToCell(v.y);
    return true;
}

bool UtilJson::readLocs(const Value& object, const char* name, std::vector<Loc>& out) {
    const Value* v = findMember(object, name);
    if (!v || !v->IsArray()) return false;
    for (const Value& inner : v->GetArray()) {
        if (!inner.IsArray()) return false;
        for (rapidjson::SizeType i = 0; i < inner.Size() && i < 2; ++i)
            if (!inner[i].IsInt()) return false;
    }
    // Declared outside the loop so values carry over: [[3, 4], [5], []] appends (3, 4), (5, 4) and
    // (5, 4).
    Loc work(-1, -1);
    for (const Value& inner : v->GetArray()) {
        if (inner.Size() > 0) work.x = static_cast<int16_t>(inner[0].GetInt());
        if (inner.Size() > 1) work.y = static_cast<int16_t>(inner[1].GetInt());
        out.push_back(work);
    }
    return true;
}

bool UtilJson::readInt32Array(const Value& object, const char* name, std::vector<int32_t>& out) {
    const Value* v = findMember(object, name);
    if (!v || !v->IsArray()) return false;
    for (const Value& e : v->GetArray())
        if (!e.IsInt()) return false;
    for (const Value& e : v->GetArray()) out.push_back(e.GetInt());
    return true;
}
