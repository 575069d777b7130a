-- A method that replies goes on tracing on its new thread: the rest of it
-- keeps the TRACE and NUMERIC settings it had
w = .worker~new
say w~run
say 'rest:' w~log
exit 0

::class worker
::method init
  expose done log
  done = 0
  log = ''
::method run
  expose done log
  numeric digits 4
  trace r
  reply 'replied'
  log = 'ran' 2 / 3
  done = 1
::method log
  expose done log
  guard on when done = 1
  return log
