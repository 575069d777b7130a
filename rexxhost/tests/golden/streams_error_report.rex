/* streams_error_report: the runner reports an uncaught error through
   .error, here a Rexx object that shows each line on standard output. */
.local~error = .shower~new
say 'running'
x = 1 / 0

::class shower
::method lineout
  use arg line
  parse source . . me
  say 'reported:' changestr(me, line, 'PROGRAM')
  return 0
