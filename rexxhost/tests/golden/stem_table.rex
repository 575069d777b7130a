/* Directories and stems as keyed tables: keys of every length, the order of
   entries, removal of most of a table, and copies that go their own way. */
d = .directory~new
do n = 0 to 40
  d[copies('k', n)] = n
end
do n = 0 to 40
  if d[copies('k', n)] \== n then say 'lost key of length' n
end
say 'items' d~items
say 'order' order(d)
d['kkk'] = 'three'                 -- a new value keeps its place
d~remove('k')
d['k'] = 'one'                     -- put again after removal: now last
say 'first' first(d, 5)
say 'last' d~supplier~makearray~lastItem d[copies('k', 40)]

/* a stem where most elements go: the rest stay found and in order */
do i = 1 to 200
  s.i = i * 2
  s.i.long.tail.that.is.past.any.short.form = i
end
do i = 1 to 180
  drop s.i s.i.long.tail.that.is.past.any.short.form
end
say 's.5' s.5 's.190' s.190 s.190.long.tail.that.is.past.any.short.form
say 'stem items' s.~items
do i = 1 to 3
  s.i = 'again' i
end
sup = s.~supplier
line = ''
do while sup~available
  if sup~index~length < 4 then line = line sup~index
  sup~next
end
say 'stem order' line

/* one element, whichever kind of tail names it: a whole number that
   arithmetic has seen, its text with a leading zero or a sign, a constant */
i = 7; x = i + 0
j = '07'; x = j + 0
k = '+7'; x = k + 0
m = 1234567890; x = m + 0
n = 0; x = n + 0
z = '00'; x = z + 0
e.i = 'seven'; e.j = 'oh-seven'; e.k = 'plus-seven'; e.m = 'big'; e.n = 'zero'; e.z = 'zeros'
t = '7'; u = '1234567890'; p = '+' || 7
say 'tails' e.7 e.t e.07 e.1234567890 e.u e.0 e.00 e.p e.~items
x = i + 1; e.i = 'changed'
say 'same element' e.7 e.t

/* a copy holds its own entries and its own references */
c = d~copy
c['new'] = 'only in the copy'
c~remove(copies('k', 20))
c[copies('k', 30)] = 'changed in the copy'
say 'copy' c~hasIndex('new') c~hasIndex(copies('k', 20)) c[copies('k', 30)] c~items
say 'original' d~hasIndex('new') d~hasIndex(copies('k', 20)) d[copies('k', 30)] d~items
d~empty
say 'after empty' d~items d~hasIndex('kkk') c['kkk']
exit

order: procedure
  use arg t
  out = ''
  sup = t~supplier
  do while sup~available
    out = out sup~index~length
    sup~next
  end
  return strip(out)

first: procedure
  use arg t, n
  out = ''
  sup = t~supplier
  do n while sup~available
    out = out sup~item
    sup~next
  end
  return strip(out)
