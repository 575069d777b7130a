/* core_release_chain: releasing long chains of objects takes no stack per
   link: a linked list of Rexx objects, nested arrays, nested directories,
   a list of lists, and a chain held only through a stem. */
n = 200000
head = .nil
do i = 1 to n
  head = .node~new(i, head)
end
say 'list built' head~value
drop head
say 'list released'

a = .array~new
do i = 1 to n
  a = .array~of(a, i)
end
say 'arrays built' a[2]
a = 0
say 'arrays released'

d = .directory~new
do i = 1 to n
  e = .directory~new
  e~inner = d
  d = e
end
drop e
d = ''
say 'directories released'

l = .list~new
do i = 1 to n
  l = .list~of(l)
end
l = ''
say 'lists released'

s. = .nil
do i = 1 to n
  s.0 = .node~new(i, s.0)
end
drop s.
say 'stem released'

::class node
::attribute value
::attribute next
::method init
  expose value next
  use arg value, next
