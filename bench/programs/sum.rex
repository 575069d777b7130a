/* Adds whole numbers in a counted loop. */
parse arg n
t = 0
do i = 1 to n
  t = t + i
end
say 'sum' n t
