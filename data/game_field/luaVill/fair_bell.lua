-- A bell of the fair: a tap selects it, a second tap rings it, and its ring calls its fair-goers
-- to their acts (an interrupt from nTriggerObj). It rings once.
--#common/stage.lua#

local bells = {
  [2501] = {1101, 1102, 1103, 1104, 1110, 1111},
  [2502] = {1105, 1106, 1107, 1108, 1109},
  [2503] = {1112, 1113},
  [2504] = {1114, 1115, 1116, 2601},
}

function main()
  if g("CalcMode") ~= 6 then return 1 end
  local state = call("iAsoState", "II", -1, 0)
  local waiting = math.floor(state / 4) % 4
  if waiting == 0 and g("iSubState") == 0 and state % 4 == 1 then
    s("iSubState", 1)
    for _, id in ipairs(bells[g("iSelfObjID")] or {}) do call("nTriggerObj", "II", id, 0) end
  end
  return 1
end
return main()
