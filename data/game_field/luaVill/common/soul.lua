-- The helpers of the souls' scripts, placed after common/stage.lua by their import headers.

-- Shown at its body (its place came with the interrupt, in ten-thousandths of a cell).
local function soul_shown()
  call("nSetLocRF", "FFF", g("linkSkillVar10") / 10000, g("linkSkillVar11") / 10000, g("linkSkillVar12") / 10000)
  call("iAsoState", "II", 1, 0)
end

-- The soul's life ends, which books the kill.
local function soul_ends()
  s("iSubState", 11)
  call("iAsoState", "II", 0, 0xFFF)
end
