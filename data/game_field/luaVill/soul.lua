-- A soul: shown at its body, it flies to the soul icon and ends its life when it lands.
--#common/stage.lua#
--#common/soul.lua#

function main()
  local mode = g("CalcMode")
  if mode == 3 and g("iInterruptType") == 17 then
    local step = g("linkSkillVar9")
    if step == 1 or step == 3 then
      -- Shown at the body, it waits its turn to fly to the icon.
      soul_shown()
      s("iSubState", 10)
      call("nPushSoulEffect", "I", 0)
    elseif step == 4 then
      -- Touched by the pointer: it flies at once.
      call("nPushSoulEffect", "I", 1)
    elseif step == 2 then
      -- Landed.
      soul_ends()
    end
  end
  return 1
end
return main()
