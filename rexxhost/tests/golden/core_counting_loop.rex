/* Counting loops whose control variable, BY and TO are whole numbers near
   the limits of nine digits and of one machine word, under DIGITS and FUZZ
   settings that change what a step gives. */
numeric digits 9
line = 'nine digits:'
do i = 999999997 by 1 for 5
  line = line i
end
say line
line = 'downwards:'
do i = -999999997 to -1000000005 by -1 for 5
  line = line i
end
say line
numeric digits 12
line = 'past 2**30:'
do i = 1073741822 to 1073741826
  line = line i
end
say line 'then' i
line = 'big steps:'
do i = 0 by 1073741823 for 4
  line = line i
end
say line
line = 'digits drop inside:'
do i = 999999998 for 4
  if i = 999999999 then numeric digits 9
  line = line i
end
say line
numeric digits 10
numeric fuzz 2
c = 0
do i = 1000000000 to 1000000002
  c = c + 1
end
say 'fuzz 2:' c 'steps, then' i
numeric fuzz 0
numeric digits 9
do i = 1 to 3
  j = i
end
say 'shared:' i j
t = 5
t = t + t
u = 2.5 + t
v = t * 1.5E+8
say 'operands:' t u v
