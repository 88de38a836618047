/*
 * Runs game scripts in one sandboxed LuaJIT state with an instruction budget. openSandbox builds
 * the globals first, then the constructor installs the hook that counts instructions. loadText
 * compiles a text and leaves it on the Lua stack, where runTop calls it, applies the budget and
 * turns the outcome into an int and _lastError; kept chunks and global functions join at runTop.
 * Registered native functions are entered through guard, and the static callbacks reach the engine
 * through g_lua.
 */
#include "engine/LuaEngine.h"

#include <cxxabi.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <lua.hpp>

#include "engine/Data.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {

namespace {

ScriptEngineManager* g_manager = nullptr;
LuaEngine* g_lua = nullptr;
uint64_t g_serial = 0;

constexpr size_t kMaxModuleName = 100;

// Run once on a new state with the native module finder, the text-only loader, the log writer and
// the budget's test as its arguments: the text-only load and loadstring, require, print and an
// xpcall whose handler is not run for a spent budget (the error of a spent budget is raised inside
// the instruction hook, where no instruction is counted, so a handler there would run unbounded).
const char kBootstrap[] = R"lua(
local find, rawload, logline, spent = ...
local tostring, select, type, error, concat = tostring, select, type, error, table.concat
local rawxpcall = xpcall
xpcall = function(f, handler, ...)
  return rawxpcall(f, function(e)
    if spent() then return e end
    return handler(e)
  end, ...)
end
load = function(chunk, name, mode, env)
  if env ~= nil then return rawload(chunk, name, "t", env) end
  return rawload(chunk, name, "t")
end
loadstring = function(text, name) return rawload(text, name, "t") end
local loaded, loading = {}, {}
require = function(name)
  if type(name) ~= "string" then error("require: the module name must be a string", 2) end
  local v = loaded[name]
  if v ~= nil then return v end
  if loading[name] then error("require: module '" .. name .. "' requires itself", 2) end
  local chunk, err = find(name)
  if not chunk then error(err, 2) end
  loading[name] = true
  local ok, r = pcall(chunk, name)
  loading[name] = nil
  if not ok then error(r, 0) end
  if r == nil then r = true end
  loaded[name] = r
  return r
end
print = function(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
  logline(concat(parts, "\t"))
end
-- Run after a run stopped on its budget, which may have left modules marked as loading.
return function() loading = {} end
)lua";

int logLine(lua_State* L) {
    const char* s = lua_tostring(L, 1);
    log("lua: %s", s ? s : "");
    return 0;
}

bool validModuleName(const char* name, size_t len) {
    if (len == 0 || len > kMaxModuleName || name[0] == '.' || name[len - 1] == '.') return false;
    for (size_t i = 0; i < len; ++i) {
        char c = name[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!ok) return false;
        if (c == '.' && name[i + 1] == '.') return false;
    }
    return true;
}

}  // namespace

// Looks at the text between slashes piece by piece, without touching the file system. 'a/b'
// passes, 'a/../b' fails on its second piece and 'a//b' on the empty one; an empty piece at the
// very end, as in 'a/', is let through.
bool isPlainRelativePath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string piece = path.substr(start, end - start);
        if (piece == "." || piece == ".." || (piece.empty() && end != path.size())) return false;
        start = end + 1;
    }
    return true;
}

// ---- conversions ---------------------------------------------------------------------------

int32_t saturatingInt32(double value) {
    // NaN fails both comparisons below, and casting it or an out-of-range double to an integer is
    // undefined, so these cases return before the cast. Inside the range the cast drops the
    // fraction: -3.7 gives -3.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

float saturatingFloat(double value) {
    if (std::isnan(value)) return 0.f;
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);
}

// ---- the script-engine slot ------------------------------------------------------------------

ScriptEngineManager* ScriptEngineManager::getInstance() {
    if (!g_manager) g_manager = new ScriptEngineManager();
    return g_manager;
}

void ScriptEngineManager::destroyInstance() {
    delete g_manager;
    g_manager = nullptr;
}

// ---- the Lua engine --------------------------------------------------------------------------

LuaEngine* LuaEngine::getInstance() {
    if (!g_lua) g_lua = new LuaEngine();
    return g_lua;
}

LuaEngine* LuaEngine::peekInstance() { return g_lua; }

void LuaEngine::destroyInstance() {
    LuaEngine* cur = g_lua;
    // g_lua is cleared before the delete so that callbacks running while the state closes find no
    // engine instead of one half destroyed. g_manager is tested directly, because getInstance
    // would create a manager just to empty it.
    g_lua = nullptr;
    if (cur && g_manager && g_manager->getScriptEngine() == cur) g_manager->removeScriptEngine();
    delete cur;
}

// g_lua is still null here, since getInstance assigns it after the constructor returns. When the
// state cannot be created _state stays null, which the run and chunk methods test before using
// Lua.
LuaEngine::LuaEngine() : _serial(++g_serial) {
    _state = luaL_newstate();
    if (!_state) {
        log("lua: the script state cannot be created");
        return;
    }
    openSandbox();
    // Compiled loops never reach the instruction hook; without the compiler every instruction of
    // a script is counted.
    luaJIT_setmode(_state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    // The budget is counted in hook calls: 10,000,000 / 1000 gives 10,000 steps. The hook is
    // installed after openSandbox, so the bootstrap's own instructions are not counted.
    _stepsLeft = kScriptBudget / kBudgetStep;
    _budgetError = "script: ran past its budget";
    lua_sethook(_state, &LuaEngine::budgetHook, LUA_MASKCOUNT, kBudgetStep);
}

LuaEngine::~LuaEngine() {
    if (_state) lua_close(_state);
    _state = nullptr;
}

void LuaEngine::openSandbox() {
    lua_State* L = _state;
    const luaL_Reg libs[] = {{"", luaopen_base},
                             {LUA_STRLIBNAME, luaopen_string},
                             {LUA_TABLIBNAME, luaopen_table},
                             {LUA_MATHLIBNAME, luaopen_math},
                             {LUA_BITLIBNAME, luaopen_bit}};
    for (const luaL_Reg& lib : libs) {
        lua_pushcfunction(L, lib.func);
        lua_pushstring(L, lib.name);
        lua_call(L, 1, 0);
    }
    // newproxy gives a script a finalizer, which runs with the instruction hook off.
    for (const char* name : {"dofile", "loadfile", "require", "module", "newproxy"}) {
        // These names are cleared before the bootstrap runs, because it defines its own require;
        // clearing them afterwards would remove that one too.
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    if (luaL_loadbufferx(L, kBootstrap, sizeof kBootstrap - 1, "=sandbox", "t") != 0) {
        log("lua: the sandbox does not compile: %s", lua_tostring(L, -1));
        lua_settop(L, 0);
        return;
    }
    // The four arguments follow the order of the bootstrap's first line: find, rawload, logline,
    // spent. load is fetched before the chunk replaces that global, so the bootstrap holds the
    // original while scripts see the wrapper that forces text mode.
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&LuaEngine::findModule));
    lua_pushcclosure(L, &LuaEngine::guard, 1);
    lua_getglobal(L, "load");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&logLine));
    lua_pushcclosure(L, &LuaEngine::guard, 1);
    lua_pushcfunction(L, &LuaEngine::budgetSpent);
    // The chunk's one result is the function that resets require's loading table; the registry
    // reference keeps it from being collected until runTop needs it.
    if (lua_pcall(L, 4, 1, 0) != 0) log("lua: the sandbox does not start: %s", lua_tostring(L, -1));
    else _requireReset = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, 0);
}

// The closing '/' makes addSearchPath compare whole folder names. The root is compared only when a
// path is added, so it has to be set before the paths.
void LuaEngine::setRequireRoot(const std::string& root) {
    _root = root;
    if (!_root.empty() && _root.back() != '/') _root += '/';
}

bool LuaEngine::addSearchPath(const char* path) {
    if (!path) return false;
    std::string p = path;
    while (!p.empty() && p.back() == '/') p.pop_back();
    // The added '/' lets the root itself match: with root 'scripts/', both 'scripts' and
    // 'scripts/ui' pass, but 'scripts2' differs at its eighth character.
    if (!isPlainRelativePath(p) || (!_root.empty() && (p + "/").compare(0, _root.size(), _root) != 0)) {
        log("lua: search path refused: %s", path);
        return false;
    }
    for (const std::string& have : _paths)
        if (have == p) return true;
    _paths.push_back(p);
    return true;
}

// The type is tested instead of asking Lua to convert, so the string '5' gives 0, not 5, while the
// number 3.9 gives 3.
int LuaEngine::resultOf(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNUMBER: return saturatingInt32(lua_tonumber(L, index));
        case LUA_TBOOLEAN: return lua_toboolean(L, index) ? 1 : 0;
        default: return 0;
    }
}

// Expects the function at base + 1 with its arguments above it, and takes them all off again
// whatever the outcome. With a stack top of 5 and no arguments base is 4, so the stack ends at 4.
int LuaEngine::runTop(int args) {
    lua_State* L = _state;
    const int base = lua_gettop(L) - args - 1;
    const bool outer = _depth == 0;
    if (outer) {
        lua_Debug ar;
        // lua_getinfo with '>' pops the function it describes, so it gets a copy and the original
        // stays in place for the call. For executeString the text becomes 'script (string): ran
        // past its budget'.
        lua_pushvalue(L, base + 1);
        lua_getinfo(L, ">S", &ar);
        _budgetError = std::string("script ") + ar.short_src + ": ran past its budget";
        _stepsLeft = kScriptBudget / kBudgetStep;
    }
    // A native function called by this script may start another run, which sees a depth above zero
    // and neither refills the budget nor clears the spent flag.
    ++_depth;
    const int status = lua_pcall(L, args, 1, 0);
    --_depth;
    int result = 0;
    if (outer && _budgetSpent) {
        // Whatever the script made of the error on its way out, the run failed on its budget.
        _lastError = _budgetError;
        log("lua: %s", _budgetError.c_str());
        lua_settop(L, base);
        // The hook's normal interval, the flag and the steps are restored before the reset
        // function is called; with the flag still set, its first instruction would fail.
        lua_sethook(L, &LuaEngine::budgetHook, LUA_MASKCOUNT, kBudgetStep);
        _budgetSpent = false;
        _stepsLeft = kScriptBudget / kBudgetStep;
        lua_rawgeti(L, LUA_REGISTRYINDEX, _requireReset);
        if (lua_pcall(L, 0, 0, 0) != 0) log("lua: require's modules under way cannot be forgotten");
    } else if (status != 0) {
        const char* e = lua_tostring(L, -1);
        _lastError = e ? e : "(the error is not a text)";
    } else {
        result = resultOf(L, -1);
    }
    lua_settop(L, base);
    return result;
}

int LuaEngine::budgetSpent(lua_State* L) {
    lua_pushboolean(L, g_lua && g_lua->_budgetSpent);
    return 1;
}

void LuaEngine::budgetHook(lua_State* L, lua_Debug*) {
    LuaEngine* self = g_lua;
    if (!self) return;
    if (!self->_budgetSpent) {
        if (--self->_stepsLeft > 0) return;
        // From now on every instruction fails, until the outermost run has returned.
        self->_budgetSpent = true;
        // The interval drops to 1 so that a pcall does not gain the script another stretch of 1000
        // instructions; runTop sets it back.
        lua_sethook(L, &LuaEngine::budgetHook, LUA_MASKCOUNT, 1);
    }
    lua_pushstring(L, self->_budgetError.c_str());
    lua_error(L);
}

int LuaEngine::executeString(const char* code) {
    if (!code) return 0;
    return executeBuffer(code, std::strlen(code), "=(string)");
}

bool LuaEngine::loadText(const char* data, size_t size, const char* chunkName) {
    // Cleared first so that the text of an earlier failure does not pass for this one's. On
    // success the compiled function stays on the stack for the caller to run or store.
    _lastError.clear();
    if (!_state || !data) return false;
    if (luaL_loadbufferx(_state, data, size, chunkName ? chunkName : "=(buffer)", "t") != 0) {
        const char* e = lua_tostring(_state, -1);
        _lastError = e ? e : "(the error is not a text)";
        lua_pop(_state, 1);
        return false;
    }
    return true;
}

int LuaEngine::executeBuffer(const char* data, size_t size, const char* chunkName) {
    return loadText(data, size, chunkName) ? runTop(0) : 0;
}

int LuaEngine::executeGlobalFunction(const char* name) {
    _lastError.clear();
    if (!_state || !name) return 0;
    lua_State* L = _state;
    lua_getglobal(L, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        _lastError = std::string("the global '") + name + "' is not a function";
        return 0;
    }
    return runTop(0);
}

int LuaEngine::loadChunk(const char* data, size_t size, const char* chunkName) {
    if (!loadText(data, size, chunkName)) return 0;
    int ref = luaL_ref(_state, LUA_REGISTRYINDEX);
    return ref > 0 ? ref : 0;
}

int LuaEngine::executeChunk(int ref) {
    _lastError.clear();
    if (!_state || ref <= 0) return 0;
    lua_State* L = _state;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        _lastError = "no such chunk";
        return 0;
    }
    return runTop(0);
}

// After this, luaL_ref may give the same number to another chunk, so the caller must drop its
// copy.
void LuaEngine::releaseChunk(int ref) {
    if (_state && ref > 0) luaL_unref(_state, LUA_REGISTRYINDEX, ref);
}

void LuaEngine::registerFunction(const char* name, lua_CFunction fn) {
    if (!_state || !name || !fn) return;
    lua_pushlightuserdata(_state, reinterpret_cast<void*>(fn));
    lua_pushcclosure(_state, &LuaEngine::guard, 1);
    lua_setglobal(_state, name);
}

int LuaEngine::guard(lua_State* L) {
    auto fn = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    try {
        return fn(L);
    } catch (const std::exception& e) {
        log("lua: a native function failed: %s", e.what());
    } catch (...) {
        // Lua's own error unwinding (a foreign exception) goes on to the protected call.
        if (!abi::__cxa_current_exception_type()) throw;
        log("lua: a native function failed");
    }
    lua_settop(L, 0);
    return 0;
}

// find(name) -> the module's compiled chunk, or nil and the reason.
int LuaEngine::findModule(lua_State* L) {
    size_t len = 0;
    const char* name = lua_tolstring(L, 1, &len);
    LuaEngine* self = g_lua;
    if (!name || !self || !validModuleName(name, len)) {
        lua_pushnil(L);
        lua_pushfstring(L, "require: bad module name '%s'", name ? name : "?");
        return 2;
    }
    std::string rel(name, len);
    for (char& c : rel)
        if (c == '.') c = '/';
    FileUtils* files = FileUtils::getInstance();
    for (const std::string& path : self->_paths) {
        // With path 'scripts' the name 'ui.menu' becomes 'scripts/ui/menu.lua'.
        std::string candidate = path + "/" + rel + ".lua";
        Data data = files->getDataFromFile(candidate);
        if (data.isNull()) continue;
        std::string chunkName = "@" + candidate;
        // The first file found decides: if it does not compile, later paths are not tried. The
        // message is then on top of the stack, so nil is inserted beneath it to give the order
        // nil, reason.
        if (luaL_loadbufferx(L, reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize()),
                             chunkName.c_str(), "t") != 0) {
            lua_pushnil(L);
            lua_insert(L, -2);
            return 2;
        }
        return 1;
    }
    lua_pushnil(L);
    lua_pushfstring(L, "require: module '%s' not found", name);
    return 2;
}

}  // namespace engine
