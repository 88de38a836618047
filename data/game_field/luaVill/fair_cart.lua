-- The car's cart: called by its bell it hitches itself behind the car (2 cells behind, facing 0)
-- and rides with it; when the car unhitches it, it stays where it was left.
--#common/stage.lua#

local kCalled = 5
local kCar = 1116

function main()
  if g("CalcMode") == 3 and g("iInterruptType") == kCalled then
    call("nBindAnObj", "SIFFF", "tolink", kCar, -2, 0, 0)
  end
  return 1
end
return main()
