-- An angel standing watch at its post.
--#common/stage.lua#

function main()
  local mode = g("CalcMode")
  if mode == 1 then
    call("nCreateAngel", "")
    s("TimeCounter", 120)
  elseif mode == 4 then
    s("TimeCounter", 120)
  end
  return 1
end
return main()
