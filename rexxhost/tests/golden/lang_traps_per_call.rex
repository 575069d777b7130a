/* Every call of an internal routine starts with its caller's traps, also
   after an earlier call of it changed its own */
signal on novalue name missing
do k = 1 to 3
  say k probe(k)
end
say 'caller:' nosuchvar
say 'not reached'
exit
probe: procedure
  if arg(1) = 2 then signal off novalue
  return 'read' unsetvar
missing:
  say 'trapped' condition('D') 'from line' sigl
  return 'after the trap'
