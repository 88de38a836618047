-- The script of every actor of the fixture stage: each run adds 1 to link variable 0 + the phase
-- it runs in (0 born, 1 start, 2 next action, 3 interrupt, ...), so a test can see which phases
-- ran and a snapshot carries it.
local function g(n) return cppZanExchange("g", n) end
local function s(n, v) cppZanExchange("s", n, v) end
function main()
  local slot = "linkSkillVar" .. g("CalcMode")
  s(slot, g(slot) + 1)
  return 1
end
return main()
