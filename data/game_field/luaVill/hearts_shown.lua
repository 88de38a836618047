-- Shows the player's hearts on the HUD when the stage starts (they pulse once, then stay).
--#common/stage.lua#

local kHeartsShown = 101  -- the HUD's adjustment that shows the hearts

function main()
  if g("CalcMode") == 1 then call("nSetUIAdjust", "I", kHeartsShown) end
  return 1
end
return main()
