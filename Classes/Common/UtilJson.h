#pragma once
// Typed reads of the members of a parsed JSON object. Each reader returns true and writes its
// output when the object holds a member of that name with the type it reads; otherwise it returns
// false and the output keeps what it had (so the caller's default stays). Members are found by
// exact name.
//
//   readInt32        an integer member
//   readFloat        any number, as a 32-bit float
//   readStr          a string member, up to its first NUL byte
//   readVec2         an array of numbers: [x, y]; further elements are ignored, a shorter array
//                    leaves the missing components as they were
//   readLoc          as readVec2 from (0, 0), both truncated toward zero into a cell
//   readLocs         an array of integer arrays, one cell each, appended; one work cell starts at
//                    (-1, -1) and keeps the values a short inner array does not give
//   readInt32Array   an array of integers, appended
// An array reader checks every element it would take before it writes anything.
#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Common/Loc.h"
#include "engine/Types.h"

class UtilJson {
public:
    UtilJson() = delete;
    using Value = rapidjson::Value;

    static bool readInt32(const Value& object, const char* name, int32_t& out);
    static bool readFloat(const Value& object, const char* name, float& out);
    static bool readStr(const Value& object, const char* name, std::string& out);
    static bool readVec2(const Value& object, const char* name, engine::Vec2& out);
    static bool readLoc(const Value& object, const char* name, Loc& out);
    static bool readLocs(const Value& object, const char* name, std::vector<Loc>& out);
    static bool readInt32Array(const Value& object, const char* name, std::vector<int32_t>& out);

    // The member of that name, or null when the value is not an object or has none.
    static const Value* findMember(const Value& object, const char* name);
};
