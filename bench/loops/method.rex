/* Method calls: one object, an exposed variable updated per message. */
parse arg n
if n = '' then n = 500000
c = .Counter~new
do i = 1 to n
  c~add(i // 7)
end
say 'method' n c~total

::class Counter
::method init
  expose total
  total = 0
::method add
  expose total
  use arg v
  total = total + v
::method total
  expose total
  return total
