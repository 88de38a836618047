/*
 * Runs the actors' Lua scripts and connects them with the native side. Callers fill the path slots
 * with setScript and then call LaunchScript, which finds or assembles the text, compiles it once
 * for each engine state and runs it for one task. While it runs, the registered cppZan functions
 * reach that task through m_sSingleton and m_pTask: Bind resolves variable names to records from a
 * fixed pool, and remote calls pack the Lua arguments into LuaCallArgs. A launch that goes ahead
 * consumes the path slots and ends with no bindings, so each one needs its paths set anew.
 */
#include "GameLogic/LuaExecuteMgr.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>

#include "Common/MD5Manager.h"
#include "Common/PlatRandom.h"
#include "Common/ProgramConstants.h"
#include "Stage/StageDebugText.h"
#include "Stream/FileManagerLight.h"
#include "Stream/FileUtilsPack.h"
#include "UI/UIDebugText.h"
#include "engine/Log.h"
#include "engine/LuaEngine.h"

namespace {

// Copies a path known to fit its slot.
void CopyPath(char (&slot)[LuaExecuteMgr::kPathSize], const char* path) {
    size_t n = strnlen(path, sizeof slot - 1);
    std::memcpy(slot, path, n);
    slot[n] = 0;
}

}  // namespace

// ---- records ------------------------------------------------------------------------------------

int8_t StringBind::TypeOfName(const char* name) {
    // The first letter of a variable's name fixes its type: f for float (1), s for text (2), and
    // everything else, a null name included, for integer (0).
    switch (name ? name[0] : 0) {
        case 'F':
        case 'f': return 1;
        case 'S':
        case 's': return 2;
        default: return 0;
    }
}

bool StringBindLess::operator()(const StringBind* a, const StringBind* b) const {
    return std::strcmp(a->comparedName, b->comparedName) < 0;
}

// The signature letter alone is not enough. The bit in present tells whether Lua really passed a
// value of that type, so an "I" given nil fails here although its slot holds 0.
bool LuaCallArgs::Has(int index, char type) const {
    if (index < 0 || index >= count) return false;
    return signature[index] == std::toupper(static_cast<unsigned char>(type)) && (present >> index & 1u);
}

// Only the leading arguments named in types are checked, and further ones are let through:
// Accepts("I") is true for a call with the signature "II". A null or empty types string accepts
// everything.
bool LuaCallArgs::Accepts(const char* types) const {
    for (int i = 0; types && types[i]; ++i) {
        if (!Has(i, types[i])) {
            StageDebugText("luaCall Fail: %s", name);
            return false;
        }
    }
    return true;
}

// ---- life ---------------------------------------------------------------------------------------

LuaExecuteMgr::LuaExecuteMgr() {
    m_sSingleton = this;
    m_pPool = new StringBind[kPoolSize]();
    // m_bound gets room for the whole pool at once, so inserting names during a run does not
    // reallocate it.
    m_bound.reserve(kPoolSize);
    m_nLastScriptId = -1;
    CleanShareLua();
    m_pText = nullptr;
    if (UIDebugText* layer = UIDebugText::getInstance()) layer->CleanFileDebugInfo(kLogFile);
    m_bOutputSwitch = false;
    InstallEngine();
    m_nLastScriptId = -1;
}

LuaExecuteMgr::~LuaExecuteMgr() {
    delete[] m_pPool;
    m_pPool = nullptr;
    ClearCacheLuaBuffer();
    m_bound.clear();
    // A newer manager may have taken the singleton over in its constructor; it must not be cleared
    // by the older one.
    if (m_sSingleton == this) m_sSingleton = nullptr;
}

void LuaExecuteMgr::InstallEngine() {
    engine::LuaEngine* lua = engine::LuaEngine::getInstance();
    lua->setRequireRoot(kScriptRoot);
    lua->addSearchPath(kSearchPath);
    engine::ScriptEngineManager* slot = engine::ScriptEngineManager::getInstance();
    slot->removeScriptEngine();
    slot->setScriptEngine(lua);
    RegisterFuncs();
}

void LuaExecuteMgr::RegisterFuncs() {
    engine::LuaEngine* lua = engine::LuaEngine::getInstance();
    lua->registerFunction("cppZanExchange", &LuaExecuteMgr::cppZanExchange);
    lua->registerFunction("cppZanRemoteCall", &LuaExecuteMgr::cppZanRemoteCall);
    lua->registerFunction("cppZanDebug", &LuaExecuteMgr::cppZanDebug);
    lua->registerFunction("cppZanRand", &LuaExecuteMgr::cppZanRand);
}

void LuaExecuteMgr::resetEngine() {
    engine::ScriptEngineManager::getInstance()->setScriptEngine(engine::LuaEngine::getInstance());
    RegisterFuncs();
    // LaunchScript compares the script id with this one to decide whether calling main alone will
    // do. The -1 makes the next script run as a whole, which a state without its functions needs.
    m_nLastScriptId = -1;
}

void LuaExecuteMgr::CleanShareLua() {
    std::memset(m_szPaths, 0, sizeof m_szPaths);
    m_bPathRefused = false;
}

void LuaExecuteMgr::DropChunks() {
    engine::LuaEngine* lua = engine::LuaEngine::peekInstance();
    // Chunk references belong to one Lua state. If the engine has been replaced since, the numbers
    // would refer to something else there, so they are only forgotten.
    if (lua && lua->serial() == m_engineSerial)
        for (auto& [text, ref] : m_chunks) lua->releaseChunk(ref);
    m_chunks.clear();
}

// Chunks are dropped first, while the texts they were compiled from still exist. m_pText points
// into the text cache and is cleared with it, and the digest of that text goes too.
void LuaExecuteMgr::ClearCacheLuaBuffer() {
    DropChunks();
    for (auto& [id, text] : m_textCache) std::free(text);
    m_textCache.clear();
    m_nameCache.clear();
    m_pText = nullptr;
    m_bDigestDone = false;
    m_nLastScriptId = -1;
}

// ---- paths and texts ----------------------------------------------------------------------------

void LuaExecuteMgr::setScript(const char* path, bool front) {
    if (!path || !*path) return;
    // A path is refused rather than cut, since a shortened one could name another file. The flag
    // makes the next launch fail instead of running with a piece missing.
    if (std::strlen(path) >= kPathSize) {
        StageDebugText("lua path refused (more than %zu characters): %s", kPathSize - 1, path);
        m_bPathRefused = true;
        return;
    }
    for (int i = 0; i < kPathSlots; ++i) {
        // Front paths fill the slots from 0 upwards, the others from the last slot downwards. Slot
        // 0 is the main script; when all the slots are taken the path is dropped.
        int slot = front ? i : kPathSlots - 1 - i;
        if (!m_szPaths[slot][0]) {
            CopyPath(m_szPaths[slot], path);
            return;
        }
    }
}

bool LuaExecuteMgr::HasRequireImport(const char* text) { return text && std::strstr(text, "require(\""); }

// The size returned counts the extra bytes, which lie behind the file's content and are left for
// the caller to use. The caller owns the buffer and releases it with free.
char* LuaExecuteMgr::ReadScript(const char* path, size_t extra, size_t* size) {
    *size = 0;
    CFileManagerLight* files = CCFileUtilsPack::subFileSys();
    if (!files || !path || !*path) return nullptr;
    void* data = nullptr;
    unsigned n = files->ReadFileSyncGuarded(path, nullptr, 0, 0, unsigned(extra)).Take(&data);
    if (!data) return nullptr;
    if (n < extra) {
        std::free(data);
        return nullptr;
    }
    *size = n;
    return static_cast<char*>(data);
}

// Resolves an import relative to the folder of the main script. From a/b/main.lua, "../c.lua"
// first cuts the base to a/b, then to a/, and gives a/c.lua. Climbing above the first folder
// fails.
bool LuaExecuteMgr::ResolveHeader(const char* rel, size_t len, char* out) const {
    if (len >= kPathSize) return false;
    std::string base = m_szPaths[0];
    size_t pos = 0;
    while (len - pos >= 3 && std::strncmp(rel + pos, "../", 3) == 0) {
        size_t cut = base.rfind('/');
        if (cut == std::string::npos) return false;
        base.resize(cut);
        pos += 3;
    }
    size_t cut = base.rfind('/');
    if (cut == std::string::npos) return false;
    base.resize(cut + 1);
    std::string rest(rel + pos, len - pos);
    if (!engine::isPlainRelativePath(rest)) return false;
    std::string full = base + rest;
    // Checked on the joined path, after all the climbing: it must still begin with the script root
    // and leave room for the terminator.
    if (full.compare(0, std::strlen(kScriptRoot), kScriptRoot) != 0 || full.size() >= kPathSize) return false;
    std::memcpy(out, full.c_str(), full.size() + 1);
    return true;
}

// Collects imports written as --#path# and puts them in free slots from the last one down.
// AssembleText places higher slots further ahead, so the imports end up in the text in the order
// they were written.
void LuaExecuteMgr::ReadImportHeaders(const char* text) {
    int slot = kPathSlots - 1;
    const char* from = text;
    for (;;) {
        const char* head = std::strstr(from, "--#");
        if (!head) return;
        const char* rel = head + 3;
        const char* close = std::strchr(rel, '#');
        if (!close) return;
        from = close + 1;
        while (slot >= 1 && m_szPaths[slot][0]) --slot;
        // Slot 0 holds the main script and may not be overwritten; headers found after slot 1 is
        // taken are ignored.
        if (slot < 1) return;
        char resolved[kPathSize];
        if (!ResolveHeader(rel, size_t(close - rel), resolved)) {
            StageDebugText("lua import refused in %s: %.*s", m_szPaths[0], int(close - rel), rel);
            // A refused import uses no slot, and the scan goes on behind its closing mark.
            continue;
        }
        CopyPath(m_szPaths[slot], resolved);
        if (--slot < 1) return;
    }
}

char* LuaExecuteMgr::AssembleText() {
    size_t size = 0;
    // The one extra byte is for the terminator, so size counts it as well, and the string
    // functions used on the text depend on it.
    char* text = ReadScript(m_szPaths[0], 1, &size);
    if (!text) return nullptr;
    // A text that calls require(" gets no header scan. Only the main script is scanned, as this
    // happens before any import is joined.
    if (size >= 2 && !HasRequireImport(text)) ReadImportHeaders(text);
    for (int slot = 1; slot < kPathSlots; ++slot) {
        if (!m_szPaths[slot][0]) continue;
        size_t n = 0;
        // The import is read with room behind it for everything assembled so far, terminator
        // included. A main text of 10 bytes has size 11; an import of 5 then gives n = 16, and the
        // old text is copied to offset 5.
        char* joined = ReadScript(m_szPaths[slot], size, &n);
        if (!joined) continue;
        std::memcpy(joined + (n - size), text, size);
        std::free(text);
        text = joined;
        size = n;
    }
    return text;
}

// ---- launching ----------------------------------------------------------------------------------

bool LuaExecuteMgr::LaunchScript(LuaTask* task, int& scriptId, int ownerId) {
    // A script can reach native code that tries to launch another one. Letting that through would
    // replace the task and the bindings under the running script, so the state is left untouched
    // here.
    if (m_bRunning) {
        StageDebugText("lua launch refused: a script is running (object %d)", ownerId);
        return false;
    }
    ResetBindings();
    m_pTask = task;
    m_bMainMissing = false;
    if (m_bPathRefused) {
        CleanShareLua();
        m_nLastScriptId = -1;
        m_bMainMissing = true;
        m_pTask = nullptr;
        return false;
    }
    m_bRunning = true;
    int result = 0;
    if (m_nLastScriptId == scriptId && m_pText) {
        // The last run of this owner left the script's functions and globals in place, so calling
        // main is enough. For another owner the whole chunk runs again and sets them up afresh.
        if (m_nLastOwner == ownerId) {
            engine::LuaEngine* lua = engine::LuaEngine::getInstance();
            result = lua->executeGlobalFunction("main");
            if (!lua->lastError().empty()) StageDebugText("lua error: %s", lua->lastError().c_str());
        } else {
            result = RunWhole();
        }
    } else {
        m_pText = nullptr;
        m_bDigestDone = false;
        m_nLastScriptId = scriptId;
        auto cached = m_textCache.find(scriptId);
        const std::string key = std::string(m_szPaths[0]) + m_szPaths[1];
        if (cached == m_textCache.end()) {
            // The same paths may be cached under another id. scriptId is a reference, so the
            // caller receives that id: if the paths were first launched as 3, a launch as 8
            // changes it to 3, and the next one finds the text directly.
            auto named = m_nameCache.find(key);
            if (named != m_nameCache.end()) {
                scriptId = named->second;
                cached = m_textCache.find(scriptId);
            }
        }
        if (cached != m_textCache.end()) {
            m_pText = cached->second;
        } else {
            m_pText = AssembleText();
            if (!m_pText) {
                // Every trace of the attempt is undone, m_bRunning above all, since each later
                // launch would be refused while it stays set.
                CleanShareLua();
                m_nLastScriptId = -1;
                m_bMainMissing = true;
                m_pTask = nullptr;
                m_bRunning = false;
                ResetBindings();
                return false;
            }
            // Both caches are filled together and cleared together, so an id found by name has its
            // text as well.
            m_nameCache[key] = scriptId;
            m_textCache[scriptId] = m_pText;
        }
        result = RunWhole();
    }
    // The slots and bindings must not reach the next launch: old paths would join its text, and
    // old records point at this task's variables.
    CleanShareLua();
    ResetBindings();
    m_nLastOwner = ownerId;
    m_pTask = nullptr;
    m_bRunning = false;
    return result != 0;
}

int LuaExecuteMgr::RunWhole() {
    engine::LuaEngine* lua = engine::LuaEngine::getInstance();
    if (lua->serial() != m_engineSerial) {
        m_chunks.clear();  // made on another state, which is gone
        m_engineSerial = lua->serial();
    }
    int ref = 0;
    auto it = m_chunks.find(m_pText);
    if (it != m_chunks.end()) {
        ref = it->second;
    } else {
        // A leading @ tells Lua that the chunk name is a file name, so error messages show the
        // script's path.
        std::string name = std::string("@") + (m_szPaths[0][0] ? m_szPaths[0] : "script");
        ++m_nCompilations;
        ref = lua->loadChunk(m_pText, std::strlen(m_pText), name.c_str());
        if (!ref) {
            StageDebugText("lua error: %s", lua->lastError().c_str());
            return 0;
        }
        // Stored only after a successful load, so a text that failed to compile leaves no
        // reference behind.
        m_chunks.emplace(m_pText, ref);
    }
    int result = lua->executeChunk(ref);
    if (!lua->lastError().empty()) StageDebugText("lua error: %s", lua->lastError().c_str());
    return result;
}

void LuaExecuteMgr::ResetBindings() {
    m_bound.clear();
    m_nRecordsUsed = 0;
}

const unsigned char* LuaExecuteMgr::_GetContentMD5() {
    // The digest is computed on the first request and kept until the text changes; without a text
    // the result is all zeros.
    if (!m_bDigestDone && m_pText) {
        CMD5_Manager::Digest(m_pText, std::strlen(m_pText), program_constants::kScriptDigestSeed, m_digest);
        m_bDigestDone = true;
    } else if (!m_pText) {
        std::memset(m_digest, 0, sizeof m_digest);
    }
    return m_digest;
}

// Follows Lua's reader protocol: the first call hands over the whole buffer and empties the
// record, and the second returns null, which ends the load. The last byte, the terminator, is not
// counted.
const char* LuaExecuteMgr::luaByteCodeReader(lua_State*, void* data, size_t* size) {
    auto* buffer = static_cast<LuaByteCodeBuffer*>(data);
    *size = 0;
    if (!buffer || !buffer->data || buffer->size < 2) return nullptr;
    const char* out = buffer->data;
    *size = buffer->size - 1;
    buffer->data = nullptr;
    buffer->size = 0;
    return out;
}

// ---- bindings -----------------------------------------------------------------------------------

StringBind* LuaExecuteMgr::Bind(const char* name) {
    // Records are keyed by at most kNameChars characters, so two longer names with the same
    // beginning share one record. BindVariable is still given the full name.
    char cut[StringBind::kNameChars + 1];
    const size_t len = strnlen(name, StringBind::kNameChars + 1);
    const char* key = name;
    if (len > StringBind::kNameChars) {
        std::memcpy(cut, name, StringBind::kNameChars);
        cut[StringBind::kNameChars] = 0;
        key = cut;
    }
    StringBind probe;
    probe.setLuaStr(key);
    // m_bound is kept sorted by name, so this finds both a present record and the place for a new
    // one. That place is used after BindVariable returns, so BindVariable may not add bindings
    // itself.
    auto at = std::lower_bound(m_bound.begin(), m_bound.end(), &probe, StringBindLess());
    if (at != m_bound.end() && std::strcmp((*at)->comparedName, key) == 0) return *at;
    if (m_nRecordsUsed >= kPoolSize) {
        StageDebugText("lua bind refused: more than %d names in one run (%s)", kPoolSize, name);
        return nullptr;
    }
    void* ptr = nullptr;
    bool writable = false;
    size_t capacity = 0;
    // A pool record is taken only after the task has accepted the name; unknown names use none up
    // and are asked for again each time.
    if (!m_pTask->BindVariable(name, ptr, &writable, &capacity) || !ptr) return nullptr;
    StringBind* rec = &m_pPool[m_nRecordsUsed++];
    const size_t keyLen = std::min(len, StringBind::kNameChars);
    std::memcpy(rec->name, key, keyLen);
    rec->name[keyLen] = 0;
    rec->type = StringBind::TypeOfName(name);
    rec->writable = writable;
    rec->capacity = writable && rec->type == 2 ? capacity : 0;
    // A writable variable is used in place, so reads see its current value. A read-only one is
    // copied once, and the script sees that same value until the bindings are reset.
    if (writable) {
        rec->valuePtr = ptr;
    } else {
        std::memset(&rec->value, 0, sizeof rec->value);
        if (rec->type == 0) {
            std::memcpy(&rec->value.i, ptr, sizeof rec->value.i);
        } else if (rec->type == 1) {
            std::memcpy(&rec->value.f, ptr, sizeof rec->value.f);
        } else {
            const char* s = static_cast<const char*>(ptr);
            size_t n = strnlen(s, StringBind::kNameChars + 1);
            if (n <= StringBind::kNameChars) std::memcpy(rec->value.s, s, n);  // longer: empty
        }
        rec->valuePtr = &rec->value;
    }
    rec->comparedName = rec->name;
    m_bound.insert(at, rec);
    return rec;
}

// ---- native functions ---------------------------------------------------------------------------

int LuaExecuteMgr::cppZanExchange(lua_State* L) {
    LuaExecuteMgr* self = m_sSingleton;
    if (!self || !self->m_pTask) return 0;
    const char* command = lua_tostring(L, 1);
    if (!command) return 0;
    // Only the first letter of the command counts: c clears, s sets and g gets.
    if (command[0] == 'c') {
        self->m_pTask->ClearCommand(engine::saturatingInt32(lua_tonumber(L, 2)),
                                    engine::saturatingInt32(lua_tonumber(L, 3)));
        return 0;
    }
    const char* name = lua_tostring(L, 2);
    StringBind* rec = name ? self->Bind(name) : nullptr;
    if (command[0] == 's') {
        if (!rec || !rec->writable) return 0;
        if (rec->type == 0) {
            *static_cast<int32_t*>(rec->valuePtr) = engine::saturatingInt32(lua_tonumber(L, 3));
        } else if (rec->type == 1) {
            *static_cast<float*>(rec->valuePtr) = engine::saturatingFloat(lua_tonumber(L, 3));
        } else {
            size_t len = 0;
            // lua_isstring also holds for numbers, which are then written as their text; nil,
            // tables and booleans are refused.
            const char* s = lua_isstring(L, 3) ? lua_tolstring(L, 3, &len) : nullptr;
            if (!s) {
                StageDebugText("lua write refused: %s is given no text", rec->name);
                return 0;
            }
            // Capacity includes the terminator, so a field of 16 takes 15 characters. A longer
            // text is refused whole and the old value stays.
            if (len + 1 > rec->capacity) {
                StageDebugText("lua write refused: %s holds %zu characters, the text has %zu", rec->name,
                               rec->capacity ? rec->capacity - 1 : 0, len);
                return 0;
            }
            char* to = static_cast<char*>(rec->valuePtr);
            std::memcpy(to, s, len);
            to[len] = 0;
        }
        // Reached only after a successful write, so the task is not told of refused ones.
        self->m_pTask->_ModifyBindVar(name);
        return 0;
    }
    if (command[0] == 'g') {
        // A name that cannot be bound reads as the number 0, also when it begins with s.
        if (!rec) {
            lua_pushnumber(L, 0);
        } else if (rec->type == 0) {
            lua_pushnumber(L, *static_cast<const int32_t*>(rec->valuePtr));
        } else if (rec->type == 1) {
            lua_pushnumber(L, *static_cast<const float*>(rec->valuePtr));
        } else {
            const char* s = static_cast<const char*>(rec->valuePtr);
            // A writable field is read no further than its capacity; a read-only copy has capacity
            // 0 and ends at its terminator.
            lua_pushlstring(L, s, rec->capacity ? strnlen(s, rec->capacity) : std::strlen(s));
        }
        return 1;
    }
    return 0;
}

int LuaExecuteMgr::cppZanRemoteCall(lua_State* L) {
    LuaExecuteMgr* self = m_sSingleton;
    if (!self || !self->m_pTask) return 0;
    const char* op = lua_tostring(L, 1);
    if (!op) op = "";
    size_t letters = 0;
    const char* signature = lua_tolstring(L, 2, &letters);
    if (!signature) letters = 0;
    // The arrays below hold kMaxArgs entries, so this limit has to come before any argument is
    // stored.
    if (letters > size_t(LuaCallArgs::kMaxArgs)) {
        StageDebugText("luaCall Fail: %s", op);
        return 0;
    }
    LuaCallArgs args;
    args.name = op;
    args.count = int(letters);
    int32_t ints[LuaCallArgs::kMaxArgs] = {};
    float floats[LuaCallArgs::kMaxArgs] = {};
    static const char kNoText[] = "";
    for (int i = 0; i < args.count; ++i) {
        // The operation's name and the signature occupy positions 1 and 2 of the Lua stack, so
        // argument 0 is at position 3.
        const int at = i + 3;
        // Tests the actual type, so the text "5" does not count as a number. An argument that does
        // not fit stays 0 or empty with its present bit unset, and Has reports it as missing.
        const bool number = lua_type(L, at) == LUA_TNUMBER;
        switch (signature[i]) {
            case 'I':
            case 'i':
                args.signature[i] = 'I';
                if (number) ints[i] = engine::saturatingInt32(lua_tonumber(L, at));
                args.values[i] = &ints[i];
                break;
            case 'F':
            case 'f':
                args.signature[i] = 'F';
                if (number) floats[i] = engine::saturatingFloat(lua_tonumber(L, at));
                args.values[i] = &floats[i];
                break;
            case 'S':
            case 's':
                args.signature[i] = 'S';
                args.values[i] = const_cast<char*>(lua_type(L, at) == LUA_TSTRING ? lua_tostring(L, at) : kNoText);
                if (lua_type(L, at) == LUA_TSTRING) args.present |= uint16_t(1u << i);
                // Skips the common line below, which sets the bit for numbers and would mark a
                // number passed for an S as present.
                continue;
            default: StageDebugText("luaCall Fail: %s", op); return 0;
        }
        if (number) args.present |= uint16_t(1u << i);
    }
    args.signature[args.count] = 0;
    union {
        int32_t i;
        float f;
        char s[8];
    } store{};
    // The operation may write its result into this small store or point result at storage of its
    // own, which then has to last until the value is pushed below.
    void* result = &store;
    if (!self->m_pTask->RemoteCall(op, result, args)) return 0;
    // The first letter of the operation's name decides what Lua receives: "iGetIdx" returns a
    // number, "nClockDisc" nothing. The operation must have written the matching type.
    switch (op[0]) {
        case 'F':
        case 'f': lua_pushnumber(L, result ? *static_cast<const float*>(result) : 0.f); return 1;
        case 'I':
        case 'i': lua_pushnumber(L, result ? *static_cast<const int32_t*>(result) : 0); return 1;
        case 'S':
        case 's': lua_pushstring(L, result ? static_cast<const char*>(result) : ""); return 1;
        default: return 0;
    }
}

int LuaExecuteMgr::cppZanDebug(lua_State* L) {
    LuaExecuteMgr* self = m_sSingleton;
    // With the switch off nothing is printed anywhere, and the task is not told either.
    if (!self || !self->m_bOutputSwitch) return 0;
    const char* target = lua_tostring(L, 1);
    const char* text = lua_tostring(L, 2);
    if (!text) text = "";
    UIDebugText* layer = UIDebugText::getInstance();
    if (target && std::strcmp(target, "screen") == 0) {
        if (layer) layer->SetResidentDebugInfo(text, 0xFFFFFF, char(255));
    } else {
        // The file line is limited to 1023 characters including its line end; the task below
        // receives the full text.
        char line[1024];
        std::snprintf(line, sizeof line, "%s\r\n", text);
        if (layer) layer->SetFileDebugInfo(line, kLogFile);
    }
    if (self->m_pTask) self->m_pTask->_LuaDebugPrint(text);
    return 0;
}

int LuaExecuteMgr::cppZanRand(lua_State* L) {
    LuaExecuteMgr* self = m_sSingleton;
    int drawn = BattleRangeRand(100, 0);
    // The task may substitute its own number; a negative answer keeps the drawn one. The draw
    // comes first, so one is made for each call whether or not it is used.
    int replaced = self && self->m_pTask ? self->m_pTask->_LuaRand(drawn) : -1;
    lua_pushnumber(L, replaced >= 0 ? replaced : drawn);
    return 1;
}
