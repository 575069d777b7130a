/* Sets the elements of a stem, then sums them. */
parse arg n
do i = 1 to n
  a.i = i
end
t = 0
do i = 1 to n
  t = t + a.i
end
say 'stem' n t
