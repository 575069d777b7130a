/* core_variables: simple and compound variables, stem defaults, stems
   passed to routines, DROP. */
a = 5; MixedCase = 'm'
say 'simple' a mixedcase MIXEDCASE novar
s.1 = 'one'; i = 1
say 'compound' s.i s.1 s.2 s.I
j = 'x'; s.j = 'ex'; k = 'x'
say 'tails' s.x s.k s.X
t.1.2 = 'a'; i = 1; j2 = 2; v = '1.2'; n = 1.0
say 'multi' t.i.j2 t.v t.n t.01
d. = 'dflt'
say 'default' d.1 d.abc d.
d.1 = 'x'
say 'override' d.1 d.2
d. = 'new'
say 'reset' d.1 d.2
say 'unset stem' e. e.1
call fill q.
say 'filled' q.0 q.1 q.2
x = q.
say 'stemobj' x[1] x[2] (x == q.)
x[3] = 'c'
say 'viaobj' q.3
call fillr r.
say 'routine' r.0 r.1 r.2
say 'byvalue' showval(q.) showval(nostem.)
b = 1; c = 1; a = b = c
say 'a=b=c' a
c = 2; a = b = c
say 'a=b=c' a
p = 1; w.1 = 'w'; z. = 'zz'; z.1 = 'z1'
drop p w.1
say 'drop' p w.1
drop z.
say 'dropstem' z.1 z.
m = 1; o = 2
drop m o
say 'droplist' m o
exit

-- fill and fillr receive the caller's Stem object and fill it in place
fill: procedure
  use arg st.
  st.0 = 2; st.1 = 'a'; st.2 = 'b'
  return

showval: return arg(1)

::routine fillr
  use arg st.
  st.0 = 2; st.1 = 'ra'; st.2 = 'rb'
