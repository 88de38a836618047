-- The soul of a sacrifice: shown at its body, the camera closes up on it and Rozuz's ritual (guide
-- tip 52) takes it; it ends its life when the ritual is over.
--#common/stage.lua#
--#common/soul.lua#

local kRitual = 52

function main()
  local mode = g("CalcMode")
  if mode == 3 and g("iInterruptType") == 17 then
    local step = g("linkSkillVar9")
    if step == 1 or step == 3 then
      soul_shown()
      call("iLockCamera", "SF", "follow", 1.5)
      call("iLaunchJackaroo", "II", kRitual, 0)
    elseif step == 2 then
      soul_ends()
    end
  elseif mode == 3 and g("iInterruptType") == 11 and g("iInterruptID") == kRitual then
    -- The ritual is over.
    soul_ends()
  end
  return 1
end
return main()
