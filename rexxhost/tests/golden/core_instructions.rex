/* core_instructions: IF, DO in all its forms, LEAVE and ITERATE, SELECT,
   CALL and RETURN with internal routines, PROCEDURE EXPOSE, ARG(), SIGNAL,
   labels, NOP, TRACE, PARSE and USE ARG. */
if 1 then say 'if then'; else say 'wrong'
if 0 then say 'wrong'; else say 'if else'
if 1 then if 0 then say 'wrong'; else say 'dangling else'
if 0 then nop; else do; say 'else'; say 'block'; end
if 0 then
  say 'wrong'
else
  say 'else on its own line'
line = ''
do 3; line = line 'x'; end
say 'count' line
line = ''
do i = 1 to 3; line = line i; end
say 'to' line 'after' i
line = ''
do i = 10 to 1 by -3; line = line i; end
say 'by' line
line = ''
do i = 3 by -1 to 1; line = line i; end
say 'by before to' line
line = ''
do i = 1 to 3 by -1; line = line i; end
say 'wrong direction' '['line']'
line = ''
do i = 1 to 0; line = line i; end
say 'none' line 'after' i
line = ''
do i = 0.5 to 2 by 0.5; line = line i; end
say 'decimal' line
n = 0
do forever; n = n + 1; if n = 4 then leave; end
say 'forever' n
n = 0; do while n < 3; n = n + 1; end; say 'while' n
n = 0; do while 0; n = 1; end; say 'while0' n
n = 0; do until n >= 3; n = n + 1; end; say 'until' n
n = 0; do until 1; n = n + 1; end; say 'until1' n
line = ''
do i = 1 to 5; line = line i; i = i + 1; end
say 'changed' line
line = ''
do 0; line = 'wrong'; end
do 1+1; line = line 'y'; end
say 'expression count' line
line = ''
do i = 1 to 10 while i < 4; line = line i; end
say 'towhile' line
line = ''
do i = 1 to 10 until i >= 2; line = line i; end
say 'tountil' line
line = ''
do w over .array~of('a', 'b', 'c'); line = line w; end
say 'over' line
line = ''
do i = 1 to 3
  do j = 1 to 3
    if j = 2 then iterate i
    if i = 3 then leave i
    line = line i'.'j
  end j
end i
say 'named' line
line = ''
do i = 1 to 3
  do j = 1 to 3
    if j > i then leave
    if j = 2 then iterate
    line = line i'.'j
  end
end
say 'inner' line
do; say 'group'; end
do k = 1 to 2
  select
    when k = 1 then say 'select when' k
    otherwise say 'select otherwise' k; say 'second'
  end
end
select; when 0 then nop; when 1 then say 'second when'; when 1 then say 'wrong'; end
call sub 1, 2
say 'call' result
say 'func' double(4) double(double(2))
call noresult
say 'noresult' result
say 'recursion' fact(10)
g = 'global'; h = 'hidden'
call shares
say 'shares' g newvar
call hides
say 'hides' h
e1 = 'e'; ex.1 = 'stem'
call exposes
say 'exposes' e1 ex.1 ex.2
chain = 1
call exposeOuter
say 'expose chain' chain
say 'args' countargs() countargs(1) countargs(1,,3) omitted(1,,3)
signal skip
say 'wrong: after signal'
skip:
say 'signal'
n = 0
do forever
  n = n + 1
  if n = 2 then signal out
end
out: say 'signal out of loop' n
parse value 'a b c' with p1 p2
say 'parse' '['p1']' '['p2']'
parse value 'a' with p1 p2 p3
say 'parse short' '['p1']' '['p2']' '['p3']'
parse value 'k=v' with key '=' val
say 'parse literal' key val
parse value 'a b c' with . mid .
say 'parse dot' mid
parse upper value 'abc' with up
say 'parse upper' up
s = 'first rest of it'
parse var s first rest
say 'parse var' first '/' rest
call parsearg 'x y', 'z'
call usearg .array~of(1, 2), 'str'
call usearg
nop
-- TRACE changes the setting TRACE() answers (the trace is in the .err file); a
-- routine starts with its caller's and leaves the caller's as it was
line = trace()
do setting over .array~of('?r', 'Results', '?', 'o', '3', '')
  trace value setting
  line = line '['setting']' trace()
end
say 'trace' line
trace i; call traced; say 'trace after routine' trace() trace('n') trace()
signal on syntax name badTrace
trace x
badTrace: say 'trace x' condition('o')~code
exit 0
traced: say 'trace in routine' trace(); trace o; return

sub: return arg(1) + arg(2)
double: return arg(1) * 2
noresult: return
fact: procedure
  if arg(1) <= 1 then return 1
  return arg(1) * fact(arg(1) - 1)
shares:
  g = g'!'; newvar = 'new'
  return
hides: procedure
  h = 'changed'
  return
exposes: procedure expose e1 ex.
  e1 = e1'!'; ex.2 = 'two'
  return
exposeOuter: procedure expose chain
  chain = chain + 1
  call exposeInner
  return
exposeInner: procedure expose chain
  chain = chain * 10
  return
countargs: return arg()
omitted: return arg(2, 'O') arg(2, 'E') arg(3, 'E') arg(4, 'E') arg(3)
parsearg:
  parse arg pa pb, pc
  say 'parse arg' pa pb pc
  return
usearg: procedure
  use arg ua, ub
  say 'use arg' arg() ua~class~id ub
  return
