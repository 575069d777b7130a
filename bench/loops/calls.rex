/* Internal routine calls: PROCEDURE, arguments, CALL and function form. */
parse arg n
if n = '' then n = 500000
t = 0
do i = 1 to n
  call step i, 3
  t = t + result + mix(i, 7)
end
say 'calls' n t
exit

step: procedure
  parse arg a, b
  return a // b

mix: procedure
  return arg(1) // arg(2) + 1
