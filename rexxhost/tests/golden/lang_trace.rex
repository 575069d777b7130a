-- TRACE output: one routine per setting, each tracing the same kinds of
-- clauses; the trace goes to .error (this script's standard error)
call results
call intermediates
call labelsOnly
call commands
call errorsOnly
call failures
call allClauses
call offAndNumbers
call collected
exit 0

results:
  trace r
  x = 2 + 3
  say 'x is' x
  if x > 4 then say 'big'
  call square x
  return

square: procedure
  arg n
  return n * n

intermediates:
  trace i
  s. = 0
  k = 2
  s.k = k * 10
  say s.k + -1 length('abc') 'w'~upper
  return

labelsOnly:
  trace l
  signal here
  say 'skipped'
here:
  call lbl
  return
lbl: return

commands:
  trace c
  y = 1
  'exit 0'
  'exit 2'
  address nowhere 'true'
  return

errorsOnly:
  trace e
  'exit 0'
  'exit 5'
  address nowhere 'x'
  return

failures:
  trace f
  'exit 6'
  address nowhere 'y'
  return

allClauses:
  trace a
  z = 1
  nop
  return

offAndNumbers:
  trace o
  address nowhere 'z'
  trace 3
  say 'off after number:' trace()
  trace n
  address nowhere 'w'
  return

-- .local's ERROR entry takes the trace lines
collected:
  saved = .local['ERROR']
  .local['ERROR'] = .LineCollector~new
  trace r
  v = 'a' || 'b'
  trace n
  lines = .local['ERROR']~lines
  .local['ERROR'] = saved
  do l over lines
    say 'collected:' l
  end
  return

::class LineCollector
::attribute lines
::method init
  expose lines
  lines = .array~new
::method lineout
  expose lines
  use arg line
  lines~append(line)
  return 0
