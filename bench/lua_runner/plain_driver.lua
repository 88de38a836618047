-- The yardstick of the runner benchmark: the same actor script run by plain LuaJIT in the bench's
-- own process (a state of its own), with its bindings replaced by plain Lua tables.
-- Loaded as a chunk and called with (<script>, <same|alternating>, <launches>); returns a function
-- that runs one set of <launches> launches.
-- "same": one object runs the script again and again (the text once, then "main");
-- "alternating": two objects take turns (the whole compiled text each time).
local path, pattern, launches = ...
launches = tonumber(launches)
local f = assert(io.open(path, "rb"))
local text = f:read("*a")
f:close()
local chunk = assert(loadstring(text, "@" .. path))

local function newObject(id)
  return {
    iSelfObjID = id, iAsoState = 0x15, Action = 6, TargetSite = 101, TimeCounter = 10, iSubState = 0,
    iMood = 1, iInterruptType = 2, iInterruptFrom = 7, iGameTick = 1000, iHour = 10, iDebug = 0,
    CalcMode = 1, fPosX = 10.5, fPosY = 3.25, fSpeed = 1, fBaseSpeed = 1.5, sMoveName = "walk",
    sLabel = "door",
  }
end
local readOnly = { iSelfObjID = true, CalcMode = true, sLabel = true, iInterruptType = true,
                   iInterruptFrom = true, iGameTick = true, iHour = true, iDebug = true, fBaseSpeed = true }
local current

local ops = {
  iSiteDistance = function(site, x, y) return (site * 7 + math.floor(x + y)) % 500 end,
  iFarthestSite = function(site, from) return 101 + (site + from) % 12 end,
  fFaceAngle = function(x, y) return (x * 3 + y) % 360 end,
  vPlayMove = function(name) current.lastMove = name end,
}

function cppZanExchange(command, name, value)
  local c = command:sub(1, 1)
  if c == "c" then return end
  local v = current[name]
  if c == "s" then
    if v ~= nil and not readOnly[name] then current[name] = value end
    return
  end
  if c == "g" then return v or 0 end
end

function cppZanRemoteCall(op, signature, ...)
  local fn = ops[op]
  if not fn or #signature > 9 then return end
  return fn(...)
end

local seed = 12345
function cppZanRand()
  seed = (seed * 1103515245 + 12345) % 2147483648
  return math.floor(seed / 65536) % 100
end

local a, b = newObject(10), newObject(20)
local modes = { 1, 2, 3, 4, 6 }

local function oneSet()
  for i = 1, launches do
    local obj = (pattern == "alternating" and i % 2 == 0) and b or a
    obj.CalcMode = modes[(i - 1) % #modes + 1]
    current = obj
    if pattern == "same" and i > 1 then main() else chunk() end
  end
end

return oneSet
