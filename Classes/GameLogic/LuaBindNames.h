#pragma once
// The names under which the scripts reach the actors' bound variables and operations: exact names
// and name stems (a stem followed by a number, "linkSkillVar5"), each with its binding id. Every
// actor class inserts its names at stage start; a name already present keeps its first id. The
// stage hub holds one table for the stage.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

class LuaBindNameTable {
public:
    // The id of a name that is in neither map.
    static constexpr int16_t kUnknown = 48;

    // False when the name was present (it keeps its first id).
    bool insertName(const std::string& name, int16_t id) { return m_names.emplace(name, id).second; }
    bool insertStem(const std::string& stem, int16_t id) { return m_stems.emplace(stem, id).second; }

    // The exact name's id; otherwise the id of the greatest stem that sorts before the name, when
    // the name contains that stem; otherwise kUnknown. A name equal to a stem is matched only
    // against the next smaller stem, so a bare stem is unknown unless another rule names it.
    int16_t find(const char* name) const;

    void clear() {
        m_names.clear();
        m_stems.clear();
    }
    bool empty() const { return m_names.empty() && m_stems.empty(); }
    size_t nameCount() const { return m_names.size(); }
    size_t stemCount() const { return m_stems.size(); }

private:
    // Looks a name up without making a string of it.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Every binding access of a script looks its name up here, so the exact names are hashed;
    // the stems need the byte order.
    std::unordered_map<std::string, int16_t, NameHash, std::equal_to<>> m_names;
    std::map<std::string, int16_t, std::less<>> m_stems;
};
