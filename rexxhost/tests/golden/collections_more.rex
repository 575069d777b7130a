/* collections_more: Table, Set, Bag, Queue, SUPPLIER on every collection,
   and sorting arrays. */
t = .table~new
t['k1'] = 'one'; t~put('two', 'k2'); t[1] = 'num'
key = .array~new          -- any object may be an index, found by identity
t[key] = 'obj'
t['k1'] = 'ONE'           -- an index is replaced, not added
say 'table' t~items t['k1'] t~at('k2') t[1] (t['01'] == .nil) t[key] (t[.array~new] == .nil)
say 'table has' t~hasIndex('k2') t~hasIndex('K2') t~hasItem('num') t~index('two')
say 'table remove' t~remove('k2') t~items (t~remove('k2') == .nil) t~removeItem('num') t~items
say 'table over' join(t)
s = .set~of('a', 'b', 'a')
s~put('c')
say 'set' s~items s~hasIndex('a') s['b'] (s['z'] == .nil) join(s)
say 'set ops' join(s~union(.set~of('d', 'a'))) '|' join(s~intersection(.array~of('b', 'c', 'x'))),
  '|' join(s~difference(.set~of('a'))) '|' join(s~xor(.set~of('a', 'z'))) '|' s~subset(.set~of('a', 'b', 'c', 'd')) s~subset(.set~of('a'))
b = .bag~of('x', 'y', 'x')
b~put('x')
say 'bag' b~items b~allAt('x')~items b~hasIndex('y') b~remove('x') b~items join(b)
say 'bag ops' join(b~union(.bag~of('y'))) '|' join(b~intersection(.bag~of('x', 'x', 'x', 'z'))) '|' join(b~difference(.bag~of('x')))
q = .queue~new
q~queue('b'); q~queue('c'); q~push('a')
say 'queue' q~items q~peek q[2] (q~at(4) == .nil) q~index('c') join(q)
say 'queue pull' q~pull q~pull q~items q~pull (q~pull == .nil) q~isEmpty
q = .queue~of(1, 2, 3)
q[2] = 'two'
say 'queue put' join(q) q~remove(1) join(q)
-- a supplier of each collection yields its indexes and items
colls = .array~of(.array~of('p', , 'r'), .list~of('p', 'q'), .directory~new~~put('v', 'i'), ,
  .relation~new~~put('v1', 'i')~~put('v2', 'i'), .table~new~~put('v', 'i'), .set~of('e'), .bag~of('e', 'e'), ,
  .queue~of('x', 'y'), stemWith())
do c over colls
  say 'supplier' c~class~id':' pairs(c~supplier)
end
sp = .supplier~new(.array~of('a', 'b'), .array~of(1, 2))
sp~next
say 'supplier new' sp~available sp~index sp~item sp~allItems~items
sp~next
say 'supplier done' sp~available
signal on syntax name noItem
say sp~item
noItem:
say 'supplier past end:' condition('O')~message
signal on syntax name badComparison
-- sorting: strings by their bytes, stable with equal keys, comparators
a = .array~of('pear', 'Apple', 'fig', '10', '9', 'apple')
say 'sort' join(a~sort)
say 'sort descending' join(.array~of('b', 'a', 'c')~sortWith(.descendingComparator~new))
say 'sort caseless' join(.array~of('b', 'B', 'a', 'A', 'c')~sortWith(.caselessComparator~new))
say 'sort by length' join(.array~of('ccc', 'a', 'bb', 'dd', 'e')~sortWith(.byLength~new))
say 'sort objects' join(.array~of(.num~new(3), .num~new(1), .num~new(2))~sort)
say 'sort empty' .array~new~sort~items .array~of('z')~sort[1]
say 'compareTo' 'a'~compareTo('b') 'b'~compareTo('a') 'A'~caselessCompareTo('a')
big = .array~new
do i = 1 to 1000; big[i] = right(random(0, 9999), 4, '0'); end
big~sort
ok = 1
do i = 2 to 1000; if big[i - 1] >> big[i] then ok = 0; end
say 'sort 1000 ordered' ok big~items
a = .array~of('b', 'a')
a~sortWith(.badComparator~new)
say 'not reached'
badComparison:
say 'bad comparator:' condition('O')~code a[1] a[2]
signal on syntax name sparse
.array~of('a', , 'b')~sort
sparse:
say 'sparse:' condition('O')~message
exit

join: procedure
  use arg c
  s = ''
  do x over c; s = s x; end
  return strip(s)

pairs: procedure
  use arg sp
  s = ''
  do while sp~available
    s = s sp~index'='sp~item
    sp~next
  end
  return strip(s)

stemWith: procedure
  st. = 'dflt'
  st.k = 'v'
  return st.

::class byLength subclass comparator
::method compare
  use arg a, b
  return a~length - b~length

::class badComparator
::method compare
  return 'x'

::class num
::method init
  expose v
  use arg v
::method compareTo
  expose v
  use arg other
  return v - other~value
::method value
  expose v
  return v
::method string
  expose v
  return 'n'v
