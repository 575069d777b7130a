/* core_runner_exit: EXIT n, even from inside a routine, ends the program
   with status n and nothing on standard error. */
say 'before exit'
call finish
say 'wrong: after exit'
exit 1

finish:
  exit 7
