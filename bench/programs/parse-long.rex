/* Splits a long string into its first word and the rest, many times. */
parse arg n
s = 'first' copies('x', n * 1024)
r = 0
do 1000
  parse var s w t
  r = r + length(t)
end
say 'parse-long' n r
