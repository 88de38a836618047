-- Calls the stage's angels to their posts when the stage starts.
--#common/stage.lua#

local angels = {3001}

function main()
  if g("CalcMode") == 1 then
    for _, id in ipairs(angels) do call("nTriggerObj", "II", id, 0) end
  end
  return 1
end
return main()
