/* threads.rex T N: T Rexx threads at once, each making N calls of
   Integer.parseInt through BSF.CLS; prints the seconds from the first
   start to the last end. */
parse arg threads n
int = bsf.loadClass('java.lang.Integer')
x = int~parseInt('1')
tid = BsfGetTID()
call time 'R'
running = .array~new
do threads
  running~append(.caller~new~start('run', int, n, tid))
end
do m over running
  x = m~result
end
say time('E')

::class caller
::method run unguarded
  use arg int, n, tid
  call BsfAttachToTID tid    -- a thread Rexx started borrows the main thread's Java interface
  do n
    x = int~parseInt('42')
  end
  call BsfDetach
  return x

::requires "BSF.CLS"
