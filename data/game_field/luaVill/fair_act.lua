-- A fair-goer: it stands at its home site (its id - 700) until its bell calls it (an interrupt
-- from nTriggerObj), then takes its acts one after the other; after the last it stands where it is.
--#common/stage.lua#

local kStand = 21         -- Act_stop: stands where it is
local kCalled = 5         -- interrupt of nTriggerObj
local kPartnerGone = 12   -- interrupt of an actor whose partner left (follow)

-- Each actor's acts: action kind, target site, then the strategic choice, the carried item and
-- the speed where the kind reads them.
local acts = {
  [1101] = {{12, 510}, {31, 510}},          -- dance at the dance floor, then cry there
  [1102] = {{14, 520}},                     -- barbecue at the grill
  [1103] = {{9, 530}},                      -- sit on the couch
  [1104] = {{20, 540}},                     -- repair the fence
  [1105] = {{10, 550}, {13, 550}},          -- patrol the garden, then swim its points
  [1106] = {{11, 560}},                     -- cut glass along the shop window
  [1107] = {{17, 570}},                     -- peep in at the windows
  [1108] = {{21, 580, 90}},                 -- stop for 90 frames (1.5 s)
  [1109] = {{22, 550, 1105}},               -- follow the patroller
  [1110] = {{23, 590}},                     -- queue at the stall
  [1111] = {{23, 590}},                     -- queue behind
  [1112] = {{25, 600, 0, 0, 1.5}},          -- the puck sliding in the rink
  [1113] = {{26, 600, 1112}},               -- the player chasing the puck
  [1114] = {{4, 540, 1104}},                -- gather at the fence mender
  [1115] = {{3, 502}},                      -- run away to the far hub
  [1116] = {{15, 610}, {16, 620}},          -- the car parks at its bay, then drives off
}

-- What an actor unhitches when its last act is over: the car its cart.
local unhitch = {[1116] = 2601}

local function take(act)
  s("Action", act[1])
  s("TargetSite", act[2])
  s("iStrategicChoice", act[3] or 0)
  if act[4] then s("CarryItem", act[4]) end
  if act[5] then s("fSpeedCoeff", act[5]) end
end

local function stand(site)
  take({kStand, site})
end

function main()
  local mode = g("CalcMode")
  local mine = acts[g("iSelfObjID")]
  if not mine then return 1 end
  -- iSubState: how many of its acts it has taken.
  local taken = g("iSubState")
  if mode == 1 then
    stand(g("iSelfObjID") - 700)
  elseif mode == 3 then
    local kind = g("iInterruptType")
    if kind == kCalled and taken == 0 then
      call("nInterruptResponse", "S", "accept")
      s("iSubState", 1)
      take(mine[1])
    elseif kind == kPartnerGone then
      call("nInterruptResponse", "S", "accept")
      s("iSubState", #mine + 1)
      stand(g("TargetSite"))
    end
  elseif mode == 2 and taken >= 1 and taken <= #mine then
    if mine[taken + 1] then
      s("iSubState", taken + 1)
      take(mine[taken + 1])
    else
      stand(g("TargetSite"))
      local cart = unhitch[g("iSelfObjID")]
      if cart then call("nBindAnObj", "SIFFF", "unlink", cart, 0, 0, 0) end
    end
  end
  return 1
end
return main()
