-- The stage clock: one game hour every hourTicks seconds.
-- Phases (CalcMode): 1 born, 2 next action, 3 interrupt, 4 loop, 6 state change.
local function g(n) return cppZanExchange("g", n) end
local function s(n, v) cppZanExchange("s", n, v) end
local function call(op, sig, ...) return cppZanRemoteCall(op, sig, ...) end

function main()
  local mode = g("CalcMode")
  if mode == 1 then
    call("nClockDisc", "I", 8)
  elseif mode == 4 then
    call("nClockDisc", "I", -1)
  end
  return 1
end
return main()
