-- An angel standing watch at its post, its searchlight sweeping in front of it. Called by the
-- stage (an interrupt from the angels' generator) it arrives; when it has caught the player, it
-- watches again once the catch's tip is over.
--#common/stage.lua#

local kStand = 21      -- Act_stop: stands where it is
local kCalled = 5      -- interrupt of nTriggerObj
local kTipOver = 11    -- interrupt at the end of a guide tip this angel started

function main()
  local mode = g("CalcMode")
  if mode == 1 then
    s("Action", kStand)
  elseif mode == 3 then
    local kind = g("iInterruptType")
    if kind == kCalled then
      call("nCreateAngel", "")
    elseif kind == kTipOver then
      call("nResumeAngelCheck", "")
    end
  end
  return 1
end
return main()
