-- The fixture stage's script state: the global fixture_stage_state (a text). Interrupt 18 from 0
-- hands it out, from 1 reads it back.
function main()
  if cppZanExchange("g", "iInterruptID") == 0 then
    cppZanRemoteCall("sLuaGlobalSerial", "S", fixture_stage_state or "")
  else
    fixture_stage_state = cppZanRemoteCall("sLuaGlobalSerial", "S", "")
  end
  return 1
end
return main()
