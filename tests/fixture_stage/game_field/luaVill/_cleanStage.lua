-- The fixture stage's clean-up: nothing to undo.
return 1
