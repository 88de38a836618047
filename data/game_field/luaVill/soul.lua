-- A soul: shown at its body, it flies to the soul icon and ends its life when it lands.
--#common/stage.lua#

function main()
  local mode = g("CalcMode")
  if mode == 3 and g("iInterruptType") == 17 then
    local step = g("linkSkillVar9")
    if step == 1 or step == 3 then
      -- Shown at the body (its place came with the interrupt, in ten-thousandths of a cell): it
      -- appears there and waits its turn to fly to the icon.
      call("nSetLocRF", "FFF", g("linkSkillVar10") / 10000, g("linkSkillVar11") / 10000, g("linkSkillVar12") / 10000)
      call("iAsoState", "II", 1, 0)
      s("iSubState", 10)
      call("nPushSoulEffect", "I", 0)
    elseif step == 4 then
      -- Touched by the pointer: it flies at once.
      call("nPushSoulEffect", "I", 1)
    elseif step == 2 then
      -- Landed: the soul's life ends, which books the kill.
      s("iSubState", 11)
      call("iAsoState", "II", 0, 0xFFF)
    end
  end
  return 1
end
return main()
