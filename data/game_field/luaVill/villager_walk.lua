-- A villager walking between two sites of the stage, back and forth.
--#common/stage.lua#

-- The two ends of each walker's route, by object id.
local routes = {
  [1001] = {110, 210},
  [1002] = {120, 220},
  [1003] = {310, 320},
}

-- Generated stages number their walkers from 10000 and lay out rows of 37 sites from 20000:
-- walker k walks between site 20000 + k and its neighbour in the row.
local function routeOf(id)
  if routes[id] then return routes[id] end
  local k = id - 10000
  if k < 0 then return {110, 210} end
  local other = k + 1
  if k % 37 == 36 then other = k - 1 end
  return {20000 + k, 20000 + other}
end

function main()
  local mode = g("CalcMode")
  local route = routeOf(g("iSelfObjID"))
  if mode == 1 or mode == 2 then
    local next = route[1]
    if g("TargetSite") == route[1] then next = route[2] end
    s("Action", 5)
    s("TargetSite", next)
    -- A stage started again after its skipped opening: the walker remarks on it at each turn.
    if mode == 2 and call("iCutOpening", "") == 1 then call("nPlayPlotTalk", "II", 0, 8021) end
  elseif mode == 3 then
    -- A deadly hit (type 2) ends the walk by itself; the rest only startles.
    s("linkSkillVar0", g("iInterruptType"))
  end
  return 1
end
return main()
