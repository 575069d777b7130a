/* core_runner_halt: a HALT that no SIGNAL ON HALT traps ends the program
   as error 4, reported like any other error. */
say 'before halt'
raise halt
say 'wrong: after halt'
