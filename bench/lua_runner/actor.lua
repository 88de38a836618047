-- A walking actor of the benchmark: the phase handlers read and write the actor's bound
-- variables through the runner's native functions and call a few of its operations. Run as a
-- whole, the text defines its tables and functions again and then runs the phase; run through
-- "main", only the phase runs.
local X = cppZanExchange
local R = cppZanRemoteCall

local ACT = { hub = 2, move = 5, idle = 6, patrol = 10, dance = 12, stop = 21, follow = 22, run = 24 }
local ROUTE = { 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112 }
local MOODS = { "calm", "busy", "bored", "scared", "curious", "tired" }
local MOVES = { calm = "walk", busy = "walk_fast", bored = "stroll", scared = "run", curious = "look", tired = "slow" }
local WEIGHTS = { 30, 20, 15, 10, 15, 10 }
local DANGER = { [2] = true, [3] = true, [4] = false, [9] = true, [13] = false }

local function get(name) return X("g", name) end
local function set(name, value) X("s", name, value) end

local function clamp(v, lo, hi)
  if v < lo then return lo end
  if v > hi then return hi end
  return v
end

local function pickWeighted(roll)
  local total = 0
  for i = 1, #WEIGHTS do total = total + WEIGHTS[i] end
  local at = roll % total
  for i = 1, #WEIGHTS do
    at = at - WEIGHTS[i]
    if at < 0 then return i end
  end
  return #WEIGHTS
end

local function nextSite(current, step)
  local index = 1
  for i = 1, #ROUTE do
    if ROUTE[i] == current then index = i break end
  end
  index = (index + step - 1) % #ROUTE + 1
  return ROUTE[index]
end

local function distanceTo(site)
  local x, y = get("fPosX"), get("fPosY")
  local d = R("iSiteDistance", "IFF", site, x, y)
  return d or 0
end

local function chooseMood()
  local mood = pickWeighted(cppZanRand())
  set("iMood", mood)
  set("sMoveName", MOVES[MOODS[mood]])
  return mood
end

local function speedOf(mood)
  local base = get("fBaseSpeed")
  if mood == 4 then return base * 2.5 end
  if mood == 6 then return base * 0.6 end
  if mood == 2 then return base * 1.4 end
  return base
end

local function startWalk(site, mood)
  set("TargetSite", site)
  set("Action", mood == 4 and ACT.run or ACT.move)
  set("fSpeed", speedOf(mood))
  R("vPlayMove", "S", MOVES[MOODS[mood]])
end

local SCHEDULE = {
  { from = 0, to = 6, act = "sleep", site = 101 },
  { from = 6, to = 9, act = "breakfast", site = 104 },
  { from = 9, to = 12, act = "work", site = 107 },
  { from = 12, to = 13, act = "lunch", site = 104 },
  { from = 13, to = 18, act = "work", site = 107 },
  { from = 18, to = 21, act = "leisure", site = 110 },
  { from = 21, to = 24, act = "home", site = 101 },
}

local function scheduleAt(hour)
  for i = 1, #SCHEDULE do
    local s = SCHEDULE[i]
    if hour >= s.from and hour < s.to then return s end
  end
  return SCHEDULE[1]
end

local witnesses = {}

local function noteWitness(from, kind)
  local n = #witnesses
  if n >= 8 then
    for i = 1, n - 1 do witnesses[i] = witnesses[i + 1] end
    witnesses[n] = nil
    n = n - 1
  end
  witnesses[n + 1] = { from = from, kind = kind, tick = get("iGameTick") }
  local scared = 0
  for i = 1, #witnesses do
    if DANGER[witnesses[i].kind] then scared = scared + 1 end
  end
  return scared
end

local function followSchedule()
  local plan = scheduleAt(get("iHour"))
  if plan.site ~= get("TargetSite") then
    set("sMoveName", plan.act)
    return plan.site
  end
  return nil
end

local function phaseBorn()
  set("iSubState", 0)
  set("TimeCounter", 30 + cppZanRand() % 20)
  local mood = chooseMood()
  startWalk(nextSite(get("TargetSite"), 1), mood)
  return 1
end

local function phaseNext()
  local mood = get("iMood")
  local site = get("TargetSite")
  local sub = get("iSubState")
  if sub >= 3 then
    set("iSubState", 0)
    set("Action", ACT.idle)
    set("TimeCounter", 20 + cppZanRand() % 40)
    R("vPlayMove", "S", "idle")
    return 1
  end
  local step = 1
  if mood == 3 then step = 2 elseif mood == 5 then step = #ROUTE - 1 end
  local target = nextSite(site, step)
  if distanceTo(target) > 400 then target = nextSite(site, 1) end
  set("iSubState", sub + 1)
  startWalk(target, mood)
  return 1
end

local function phaseInterrupt()
  local kind = get("iInterruptType")
  local from = get("iInterruptFrom")
  if noteWitness(from, kind) >= 3 or DANGER[kind] then
    set("iMood", 4)
    set("sMoveName", MOVES.scared)
    local away = R("iFarthestSite", "II", get("TargetSite"), from)
    startWalk(away or nextSite(get("TargetSite"), 3), 4)
    set("TimeCounter", 60)
    return 1
  end
  if kind == 13 then
    set("TimeCounter", 1)
    return 1
  end
  set("iSubState", clamp(get("iSubState") - 1, 0, 3))
  return 1
end

local function phaseLoop()
  local counter = get("TimeCounter")
  local state = get("iAsoState")
  if bit.band(state, 0x30) == 0x10 then
    set("iAsoState", bit.bor(state, 0x40))
  end
  if counter <= 0 then
    local mood = chooseMood()
    startWalk(followSchedule() or nextSite(get("TargetSite"), 1), mood)
    set("TimeCounter", 30 + cppZanRand() % 30)
  else
    set("TimeCounter", counter - 1)
  end
  local x, y = get("fPosX"), get("fPosY")
  local speed = get("fSpeed")
  local angle = R("fFaceAngle", "FF", x, y) or 0
  set("fPosX", x + math.cos(math.rad(angle)) * speed)
  set("fPosY", y + math.sin(math.rad(angle)) * speed)
  return 1
end

local function stateLabel(state)
  local parts = {}
  for field = 0, 5 do
    parts[#parts + 1] = tostring(bit.band(bit.rshift(state, field * 2), 3))
  end
  return table.concat(parts, ".")
end

local function phaseState()
  local state = get("iAsoState")
  local changed = bit.rshift(bit.band(state, 0x3F000), 12)
  local label = get("sLabel")
  if get("iDebug") ~= 0 then R("vPlayMove", "S", stateLabel(state)) end
  if bit.band(changed, 1) ~= 0 then
    set("sMoveName", label .. "_on")
    R("vPlayMove", "S", label .. "_on")
  end
  if bit.band(changed, 4) ~= 0 then
    set("Action", ACT.stop)
    set("TimeCounter", -1)
  end
  set("iAsoState", bit.band(state, bit.bnot(0x3F000)))
  return 1
end

local PHASES = { [1] = phaseBorn, [2] = phaseNext, [3] = phaseInterrupt, [4] = phaseLoop, [6] = phaseState }

function main()
  local phase = PHASES[get("CalcMode")] or phaseLoop
  return phase()
end

return main()
