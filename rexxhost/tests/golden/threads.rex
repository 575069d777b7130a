/* Rexx threads: START runs a message on a new thread; REPLY continues a
   method on a new thread after answering its caller. */
w = .worker~new
m = w~start('sum', 100)
say 'started; completed before waiting is a 0 or 1:' (m~completed = 0 | m~completed = 1)
say 'sum on the other thread:' m~result
say 'completed after result:' m~completed
say 'result again:' m~result

m2 = .message~new(w, 'sum', 10)
say 'message sent synchronously:' m2~send

r = w~early
say 'reply answered:' r
say 'the rest of the method ran:' w~waitDone

-- the started thread runs while this one waits on a guard
w~start('setFlag')
say 'flag seen by the waiting thread:' w~waitFlag

-- an error on the other thread comes back from RESULT
bad = w~start('fail')
signal on syntax name failed
say bad~result
say 'not reached'
failed:
say 'error from the other thread:' condition('O')~code condition('O')~message
exit

::class worker
::method sum
  use arg n
  total = 0
  do i = 1 to n
    total = total + i
  end
  return total
::method early
  expose done
  done = 0
  reply 'first'
  do i = 1 to 1000; end
  done = 1
::method waitDone
  expose done
  guard on when done = 1
  return 'done' done
::method setFlag
  expose flag
  flag = 'up'
::method waitFlag
  expose flag
  if symbol('flag') = 'LIT' then flag = 'down'
  guard on when flag = 'up'
  return flag
::method fail
  return 1 / 0
