/* lang_reply: REPLY inside IF, DO and SELECT answers the caller; the rest
   of the method runs on another thread. OPTIONS is an instruction. */
options 'whatever'
say 'after OPTIONS, RC is' symbol('RC')
w = .worker~new
say 'run 1:' w~run(1)
say 'rest 1:' w~log
say 'run 2:' w~run(2)
say 'rest 2:' w~log
signal on syntax
say w~inLoop
exit
syntax:
  say 'in a loop:' condition('o')~code condition('o')~message

::class worker
::method init
  expose done log
  done = 1
  log = ''
::method run
  expose done log
  use arg case
  done = 0
  log = ''
  if case = 1 then do
    log = 'before'
    reply 'early' case
    log = log '| rest of the DO'
  end
  select
    when case = 2 then reply 'from the WHEN'
    otherwise log = log '| otherwise'
  end
  log = log '| after'
  done = 1
::method log
  expose done log
  guard on when done = 1
  return log
::method inLoop
  do i = 1 to 2
    reply i
  end
