-- The helpers of the sample stages' scripts, placed in front of each script by its import header.
-- Phases (CalcMode): 1 born, 2 next action, 3 interrupt, 4 loop, 6 state change.
local function g(n) return cppZanExchange("g", n) end
local function s(n, v) cppZanExchange("s", n, v) end
local function call(op, sig, ...) return cppZanRemoteCall(op, sig, ...) end
