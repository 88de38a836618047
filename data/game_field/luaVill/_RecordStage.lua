-- The stage-wide script state kept in the stage snapshot.
--#common/stage.lua#

function main()
  local kept = call("sLuaGlobalSerial", "S", "sample-stage-state:1")
  s("linkSkillVar0", #kept)
  return 1
end
return main()
