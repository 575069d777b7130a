/* lang_callon: CALL ON calls its handler and the clause that raised the
   condition goes on; the trap stays on for the next time. */
call on error name failed
do i = 1 to 3
  'exit' i
  say 'after command' i 'rc' rc
end
call on user notice
raise user notice description 'first'
say 'after raise, the caller has no condition:' '['condition('c')']'
call on any name anything
raise user other description 'second'
say 'after any'
say 'an error passes CALL ON ANY:' tryDivide()
call off error; call off any
'exit 7'
say 'untrapped: rc' rc
say 'result kept:' result
exit

failed:
  say 'failed: rc' rc 'sigl' sigl condition('c') condition('i') condition('d')
  return 'not a result'
notice:
  say 'notice:' condition('c') condition('d') 'sigl' sigl
  return
anything:
  say 'anything:' condition('c') condition('d')
  return
tryDivide:
  signal on syntax name divideFailed
  return divide()
divideFailed:
  return 'error' rc
divide:
  signal off syntax
  call on any name anything
  return 1 / 0
