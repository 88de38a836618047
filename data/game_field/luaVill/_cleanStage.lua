-- Runs once when a stage is torn down.
--#common/stage.lua#

function main()
  s("linkSkillVar0", 1)
  return 1
end
return main()
