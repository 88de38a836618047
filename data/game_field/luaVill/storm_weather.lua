-- The storm of the stage: rain and thunder under a wind from the south-west when the stage starts;
-- after six seconds the wind drops and the rain over the rake turns acid; after twelve the rain and
-- the thunder pass, night falls and the lamps are lit. How far the storm has come is the global
-- storm_weather_step; a stage snapshot, taken only after 18 seconds of play, finds the storm over
-- (the night and the lamp's group come back with the snapshot's weather and building groups).
--#common/stage.lua#

local kWind, kRain, kAcid, kThunder, kNight = 2, 4, 8, 16, 32
local kAcidOn = 2001  -- the object the acid rain falls on: the rake
local kWindAngle = 45
local kLamps = 3    -- the map's building group of the lamps
local kShown = 1    -- a building group's manual option: shown whatever the map's style
local kStepTicks = 360

local function weather(what, kind, arg) call("nWeatherEffect", "SII", what, kind, arg or 0) end

function main()
  local mode = g("CalcMode")
  if mode == 1 then
    weather("start", kRain)
    weather("start", kThunder)
    weather("start", kWind, kWindAngle)
    storm_weather_step = 0
    s("TimeCounter", kStepTicks)
  elseif mode == 4 then
    storm_weather_step = (storm_weather_step or 0) + 1
    if storm_weather_step == 1 then
      weather("stop", kWind)
      weather("start", kAcid, kAcidOn)
      s("TimeCounter", kStepTicks)
    elseif storm_weather_step == 2 then
      weather("stop", kAcid)
      weather("stop", kRain)
      weather("stop", kThunder)
      weather("start", kNight)
      call("nBuildingGroup", "II", kLamps, kShown)
    end
  end
  return 1
end
return main()
