/* Takes a string apart one word at a time with parse var s w s. */
parse arg n
s = copies('word ', n)
k = 0
do while s \= ''
  parse var s w s
  k = k + 1
end
say 'parse-peel' n k
