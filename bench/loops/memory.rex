/* Temporary strings: every iteration makes and drops a few short strings. */
parse arg n
if n = '' then n = 10000000
do i = 1 to n
  x = 'abc' || i
  y = substr(x, 2) || copies('z', 5)
end
say 'memory' n y
