-- The stage clock: one game hour every hourTicks seconds. The hours it has run are the stage
-- script's state (clock_hours_run, kept by _RecordStage).
--#common/stage.lua#

function main()
  local mode = g("CalcMode")
  if mode == 1 then
    call("nClockDisc", "I", 8)
    clock_hours_run = 0
  elseif mode == 4 then
    call("nClockDisc", "I", -1)
    clock_hours_run = (clock_hours_run or 0) + 1
  end
  return 1
end
return main()
