-- The stage clock: one game hour every hourTicks seconds.
--#common/stage.lua#

function main()
  local mode = g("CalcMode")
  if mode == 1 then
    call("nClockDisc", "I", 8)
  elseif mode == 4 then
    call("nClockDisc", "I", -1)
  end
  return 1
end
return main()
