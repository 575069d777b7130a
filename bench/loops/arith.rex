/* Arithmetic: whole-number addition and remainder in a counted loop. */
parse arg n
if n = '' then n = 3000000
s = 0
do i = 1 to n
  s = s + i // 7
end
say 'arith' n s
