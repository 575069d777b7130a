/* streams_threads: four threads write lines to one file stream and to
   .output at once; every line arrives whole and none is lost. */
tmp = value('TMPDIR', , 'ENVIRONMENT')
if tmp == '' then tmp = '/tmp'
f = tmp'/korvane-streams-threads-'date('S')'-'translate(time('L'), '--', ':.')'-'random(0, 99999)
.local~go = 0
.local~ready = 0
out = .collector~new
.local~output = out
writers = .array~new
do t = 1 to 4
  writers~append(.writer~new~start('write', f, t, 200))
end
do until .local~ready = 4; end    -- all started, then released together
.local~go = 1
do w over writers; w~result; end
.local~output = .stdout
call lineout f
count. = 0
bad = 0
do while lines(f)
  parse value linein(f) with 'thread ' t ' line ' n rest
  if rest \== '' | \datatype(n, 'W') then bad = bad + 1
  else count.t = count.t + 1
end
say 'file lines per thread' count.1 count.2 count.3 count.4 'malformed' bad
said. = 0
do line over out~lines
  parse var line 'thread ' t ' said ' n
  said.t = said.t + 1
end
say 'said per thread' said.1 said.2 said.3 said.4 'total' out~lines~items
'rm -f' f
exit

::class writer
::method write
  use arg f, t, rounds
  .local~ready = .local~ready + 1
  do until .local~go = 1; end
  do n = 1 to rounds
    call lineout f, 'thread' t 'line' n
    say 'thread' t 'said' n
  end
  return 0

::class collector
::method init
  expose lines
  lines = .array~new
::method lineout
  expose lines
  use arg text
  lines~append(text)
  return 0
::method lines
  expose lines
  return lines
