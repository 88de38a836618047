-- A rake in the grass: a tap selects it, a second tap arms it; it is deadly for a while, then it lies broken.
--#common/stage.lua#

local kArmed = 1
local kBroken = 2
local kDeadlySteps = 600

function main()
  local mode = g("CalcMode")
  local state = call("iAsoState", "II", -1, 0)
  if mode == 6 then
    local waiting = math.floor(state / 4) % 4
    if waiting == 0 and g("iSubState") == 0 and state % 4 == 1 then
      -- Armed by the tap: started (field 2) with its damage area (field 3).
      s("iSubState", kArmed)
      call("iAsoState", "II", 0x50, 0)
      s("TimeCounter", kDeadlySteps)
    end
  elseif mode == 4 then
    if g("iSubState") == kArmed then
      s("iSubState", kBroken)
      call("iAsoState", "II", 0, 0x40)
    end
  end
  return 1
end
return main()
