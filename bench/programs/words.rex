/* Looks up every word of a long string by its position. */
parse arg n
s = copies('abc ', n)
k = 0
do i = 1 to n
  k = k + length(word(s, i))
end
say 'words' n k
