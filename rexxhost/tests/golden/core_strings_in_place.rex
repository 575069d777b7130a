/* Words taken off the front of a string leave a rest that reads as any
   other string does, however it is used next. */
s = 'alpha beta  gamma delta epsilon'
parse var s w s
say w'|'s'|'length(s)
parse var s w s
say w'|'s'|'length(s) substr(s, 2, 5)'|'reverse(s)'|'pos('d', s) word(s, 2)
t = s
parse var s w s
say w'|'s'|'t'|'
s = s || '!'
say s'|'length(s)
s = 'one two three'
parse var s . s
s = s 'four'
say s'|'words(s)
k = 'x y z'
parse var k w k
b.k = 'tail'
say b.k (k == 'y z') (k = ' y z ') (k > 'y')
n = 'count 42'
parse var n w n
say n + 1 (n = 42) (n == '42') abs(n) n * 2
p = 'a-b-c-d'
parse var p w '-' p
parse var p x '-' y '-' z
say w x y z p
q = 'first second third'
parse var q w q
parse var q v c.q
say v'|'c.third'|'q
r = copies('w ', 1000)'end'
m = 0
do while r \= 'end'
  parse var r . r
  m = m + 1
end
say m r length(r)
u = 'lead  trailing  '
parse var u w u
say '['u']' length(u) strip(u) '['u']'
/* a number a string holds follows its text when the text changes in place */
x = 1.5
x = x * 3
x = x || '1'
say x + 0 (x > 4.505) x * 2
y = 2.50 + 1
parse value '7.25 9' with y z
say y * 2 z - 1
t = 0
do i = 1 to 50000
  t = t + i
end
say t t / 3
t = t || '7'
say t + 1
/* a whole number one more than before is written afresh */
c = '007'
c = c + 1
d = '+5'
d = d + 1
e = 99
e = e + 1
f = '-0'
f = f + 1
say c d e f
do g = 98 to 101
  h = g
end
say g h
