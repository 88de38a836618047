-- The stage-wide script state kept in the stage snapshot: the hours the clock generator has run
-- (the global clock_hours_run). Interrupt 18 from 0 hands it out, from 1 reads it back.
--#common/stage.lua#

function main()
  if g("iInterruptID") == 0 then
    call("sLuaGlobalSerial", "S", "clock-hours:" .. tostring(clock_hours_run or 0))
  else
    local kept = call("sLuaGlobalSerial", "S", "") or ""
    clock_hours_run = tonumber(string.match(kept, "^clock%-hours:(%d+)$")) or 0
  end
  return 1
end
return main()
