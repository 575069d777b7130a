/* Calls an internal function in a loop. */
parse arg n
t = 0
do i = 1 to n
  t = t + inc(i)
end
say 'calls' n t
exit
inc: return arg(1) + 1
