/* streams_redirect: .output, .error and .input replaced in .local by Rexx
   objects; SAY, the stream functions on the default names, PULL and the
   error report of a started thread all go through them. */
out = .collector~new('out')
err = .collector~new('err')
.local~output = out
say 'one'
call lineout , 'two'
call charout , 'thr'
call charout 'STDOUT', 'ee'
.output~lineout('four')
.local~error = err
call lineout 'stderr', 'to error'
.local~input = .feeder~new(.array~of('fed 1', 'fed 2', 'fed 3', 'fed 4'))
parse pull a
b = linein()
parse linein c
d = linein('STDIN:')
-- a condition nobody traps on a thread that REPLY started is reported to .error
.local~output = .stdout
.thrower~new~fail
do 1000000 until err~lines~items = 3; end   -- the thread interleaves clause by clause
.local~error = .stderr
.local~input = .stdin
say 'read' a '/' b '/' c '/' d '/' stream('', 'S')
do line over out~lines; say 'out:' line; end
parse source . . me
do line over err~lines; say 'err:' changestr(me, line, 'PROGRAM'); end
-- the standard stream objects themselves
say .output~class~id (.output == .stdout) (.error == .stderr) (.input == .stdin)
say .stdout~lineout('direct') .output~say('said')
exit

::class collector
::method init
  expose name lines partial
  use arg name
  lines = .array~new
  partial = ''
::method lineout
  expose lines partial
  use arg text
  lines~append(partial || text)
  partial = ''
  return 0
::method charout
  expose partial
  use arg text
  partial = partial || text
  return 0
::method lines
  expose lines
  return lines

::class feeder
::method init
  expose items
  use arg items
::method linein
  expose items
  if items~items = 0 then return ''
  first = items[items~first]
  items~remove(items~first)
  return first
::method state
  return 'READY'

::class thrower
::method fail
  reply
  say 'about to fail'
  return 1 / 0

