/* String building: built-in string functions and concatenation. */
parse arg n
if n = '' then n = 300000
words = 'alpha beta gamma delta epsilon'
total = 0
tail = ''
do i = 1 to n
  x = 'item' || i
  y = left(x, 6, '.') || right(i, 5, '0') || substr(x, 2, 3) copies('ab', 3)
  w = word(words, i // 5 + 1)
  tail = right(tail || w, 24)
  total = total + length(y) + pos('m', y) + length(w)
end
say 'strings' n total tail
