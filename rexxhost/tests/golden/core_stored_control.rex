/* Counting loops whose body stores the control variable's value elsewhere
   (a stem element, another variable), so that each step makes a new value
   while the stored ones keep theirs: across a new digit, downwards, with a
   body that changes the variable, and from texts that are not the plain
   digits of their value. */
call row 'digit added', 7, 12, 1
call row 'two digits added', 98, 101, 1
call row 'downwards', 2, -11, -1
call row 'through zero', -3, 2, 1
call row 'by three', 95, 104, 3
numeric digits 10
call row 'ten digits', 999999998, 1000000001, 1
numeric digits 9
line = 'past nine digits:'
do i = 999999998 for 4
  s.i = i
end
do i = 999999998 for 4
  line = line s.i
end
say line 'then' i

line = 'body steps too:'
do i = 1 to 10
  a.i = i
  i = i + 1
  a.i = i
end
do n = 1 to 11
  line = line a.n
end
say line 'then' i

cases = "' 7'|'07'|'+7'|' 7 '|'7.0'|'0007'"
do while cases \== ''
  parse var cases text '|' cases
  interpret 'x =' text
  y = x + 0            /* arithmetic has seen the text */
  line = 'from' text':'
  drop b.
  do i = 1 to 9
    if i = 2 then i = x
    b.i = i
    line = line b.i
  end
  say line 'items' b.~items 'kept' b.x
end

/* elements set from a literal, from a variable without a value, and under
   a tail variable that loses its value */
do i = 1 to 3
  lit.i = 'same'
  nov.i = unset
  k = i
  if i = 3 then drop k
  d.k = i
end
say 'literal:' lit.1 lit.2 lit.3 'unset:' nov.1 nov.3 'dropped tail:' d.1 d.2 d.K d.~items

/* the value another variable took stays as it was */
do i = 1 to 3
  j = i
  k.i = i
end
say 'shared:' i j k.1 k.2 k.3
exit

row: procedure
  parse arg what, from, last, step
  line = what':'
  do i = from to last by step
    s.i = i
  end
  do i = from to last by step
    line = line s.i
  end
  say line 'then' i 'items' s.~items
  return
