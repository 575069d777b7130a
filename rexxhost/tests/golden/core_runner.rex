/* core_runner: an uncaught error ends the program with the usual report on
   standard error (the traceback, innermost first, then the two Error lines)
   and the error number as the exit status. */
say 'before the error'
call outer
say 'wrong: after the error'
exit

outer:
  call inner 0
  return

inner: procedure
  use arg divisor
  say 'dividing by' divisor
  return 1 / divisor
