-- A prop that stands where it was put.
--#common/stage.lua#

function main()
  s("iSubState", g("iSubState"))
  return 1
end
return main()
