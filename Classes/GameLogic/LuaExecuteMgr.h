#pragma once
// LuaExecuteMgr: the script runner. It assembles the text of an actor's script from its script file
// and the files its import headers name, keeps the text per script, runs one phase of one actor at
// a time on the engine's Lua engine, and offers the scripts four native functions:
//
//   cppZanExchange(command, name, value)  'c' clear command variables (value range 2..3),
//                                         's' write a bound variable, 'g' read it (0 when unbound)
//   cppZanRemoteCall(op, signature, ...)  a named operation of the current object; the signature
//                                         types the arguments (at most 9 of I, F, S)
//   cppZanDebug(target, text)             developer output, only while the output switch is on
//   cppZanRand()                          0..99 from the battle generator, which the object may
//                                         replace
//
// A launch (LaunchScript) runs the whole text, or, when the same object runs the same script again
// right after itself, only its global function "main". The text compiles once per script: the
// compiled chunk is kept beside the text and running it again re-creates the script's globals as
// running the text would. A run succeeds when it returns a non-zero number or true.
//
// Import headers "--#relative/path.lua#" in the main script name files placed in front of it (at
// most five, four with a second script), resolved against the main script's folder; "../" climbs
// one folder and may not leave "game_field/". A main script that calls require("...") gets no
// headers: require reads below the search path "game_field/luaVill".
//
// Limits: 500 bound names per launch (a further name stays unbound), paths of 49 characters (a
// longer one fails the launch), names compared by their first 30 characters. Launches never nest.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Common/TSingleton.h"
#include "GameLogic/LuaTask.h"

struct lua_State;

// One bound variable of the current launch.
struct StringBind {
    static constexpr size_t kNameChars = 30;

    char name[kNameChars + 1];  // cut to 30 characters
    int8_t type;                // 0 integer, 1 float, 2 string
    union {
        int32_t i;
        float f;
        char s[32];
    } value;                   // the record's own copy (what a read-only variable reads)
    const char* comparedName;  // what the set compares: the probe's text, or `name` once filled
    bool writable;
    void* valuePtr;   // the object's variable when writable, else &value
    size_t capacity;  // storage of a writable string, terminator included

    void setLuaStr(const char* text) { comparedName = text; }
    int8_t getType() const { return type; }
    // The type given by a name's first letter: 'F'/'f' float, 'S'/'s' string, else integer.
    static int8_t TypeOfName(const char* name);
};

struct StringBindLess {
    bool operator()(const StringBind* a, const StringBind* b) const;
};

// A chunk reader over one whole buffer: hands out `size - 1` bytes (the buffer's last byte is its
// terminator) once, then reports the end.
struct LuaByteCodeBuffer {
    size_t size;
    const char* data;
};

class LuaExecuteMgr : public TSingleton<LuaExecuteMgr> {
public:
    static constexpr int kPoolSize = 500;
    static constexpr int kPathSlots = 6;
    static constexpr size_t kPathSize = 50;
    static constexpr const char* kSearchPath = "game_field/luaVill";
    static constexpr const char* kScriptRoot = "game_field/";
    static constexpr const char* kLogFile = "Lua_Log.txt";

    LuaExecuteMgr();
    ~LuaExecuteMgr();

    void RegisterFuncs();
    // Puts a path into a free slot: front true from slot 0 up, false from slot 5 down. An empty path
    // is ignored; with all slots used the path is dropped; a path of 50 or more characters fails
    // the next launch.
    void setScript(const char* path, bool front);
    // Runs one phase of the task with the paths set; scriptId may be replaced by the id the same
    // script is cached under. False when the run failed or the main file was unreadable.
    bool LaunchScript(LuaTask* task, int& scriptId, int ownerId);
    // False when the last launch failed because its main script file was unreadable.
    bool _GetLuaValid() const { return !m_bMainMissing; }
    // Frees every cached text and chunk; also forgets the current text and the last script id.
    void ClearCacheLuaBuffer();
    bool IsRequireImport() const { return HasRequireImport(m_pText); }
    void resetEngine();
    void CleanShareLua();
    void __OptimizeClose__() { m_nLastScriptId = -1; }
    void __SetOutputSwitch__(bool on) { m_bOutputSwitch = on; }
    // The digest of the current text (all zero without one), computed once.
    const unsigned char* _GetContentMD5();
    static const char* luaByteCodeReader(lua_State* state, void* data, size_t* size);

    // What a test looks at.
    const char* ScriptPath(int slot) const { return m_szPaths[slot]; }
    const char* CurrentText() const { return m_pText; }
    int LastScriptId() const { return m_nLastScriptId; }
    int LastOwner() const { return m_nLastOwner; }
    size_t CachedTexts() const { return m_textCache.size(); }
    int RecordsUsed() const { return m_nRecordsUsed; }
    // How many texts were compiled (a cached chunk is not counted again).
    unsigned Compilations() const { return m_nCompilations; }

    static bool HasRequireImport(const char* text);

private:
    static int cppZanExchange(lua_State* L);
    static int cppZanRemoteCall(lua_State* L);
    static int cppZanDebug(lua_State* L);
    static int cppZanRand(lua_State* L);

    void InstallEngine();
    // Reads a script file with `extra` zero bytes after it; null when it cannot be read.
    static char* ReadScript(const char* path, size_t extra, size_t* size);
    void ReadImportHeaders(const char* text);
    bool ResolveHeader(const char* rel, size_t len, char* out) const;
    char* AssembleText();
    int RunWhole();
    void EndLaunch();
    // The record of a name (bound now if needed), or null when the name stays unbound.
    StringBind* Bind(const char* name);
    void ResetBindings();
    void DropChunks();

    LuaTask* m_pTask = nullptr;
    StringBind* m_pPool = nullptr;
    int16_t m_nRecordsUsed = 0;
    std::vector<StringBind*> m_bound;  // sorted by StringBindLess; room for the whole pool
    char m_szPaths[kPathSlots][kPathSize];
    char* m_pText = nullptr;
    int m_nLastScriptId = -1;
    int m_nLastOwner = 0;
    unsigned char m_digest[16] = {};
    bool m_bDigestDone = false;
    bool m_bMainMissing = false;
    bool m_bOutputSwitch = false;
    bool m_bPathRefused = false;
    bool m_bRunning = false;
    std::map<std::string, int> m_nameCache;
    std::map<int, char*> m_textCache;
    std::map<const char*, int> m_chunks;  // text -> compiled chunk
    uint64_t m_engineSerial = 0;          // the Lua engine the chunks belong to
    unsigned m_nCompilations = 0;
};
