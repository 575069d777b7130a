/* Classic stand-in for the method loop: an internal routine that updates
   an exposed variable, the nearest equivalent of sending a message to an
   object that keeps its state. */
parse arg n
if n = '' then n = 500000
total = 0
do i = 1 to n
  call add i // 7
end
say 'method' n total
exit

add: procedure expose total
  total = total + arg(1)
  return
