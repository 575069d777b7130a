/* collections_relation: a Relation keeps its pairs in the order put, answers
   the first pair of an index, removes one pair at a time, compares string
   indexes by value and other objects by identity, and keeps that order
   through many removals. */
r = .relation~new
r~put('a1', 'a'); r~put('b1', 'b'); r~put('a2', 'a'); r~put('a1', 'a'); r~put('c1', 'c')
say 'order' join(r~allIndexes) '/' join(r~allItems) '/' r~items r~items('a') r~items('x')
say 'first' r~at('a') r['b'] (r~at('x') == .nil) join(r~allAt('a'))
say 'has' r~hasItem('a2', 'a') r~hasItem('a2', 'b') r~hasItem('c1', 'c') r~hasIndex('c') r~hasIndex('x')
say 'index' r~index('a1') r~index('c1') (r~index('zz') == .nil)
/* a repeated pair: removeItem takes the first of them, one per call */
say 'removeItem' r~removeItem('a1', 'a') join(r~allAt('a')) r~items('a')
say 'removeItem missing' (r~removeItem('a1', 'b') == .nil) (r~removeItem('zz', 'a') == .nil) r~items
say 'remove' r~remove('a') join(r~allAt('a')) r~remove('a') r~hasIndex('a') (r~remove('a') == .nil)
say 'left' join(r~allIndexes) '/' join(r~allItems) r~items
/* put again after the index emptied: it comes last */
r~put('a3', 'a')
say 'again' join(r~allIndexes) '/' join(r~allItems) r~at('a')

/* strings by value, '1' and '01' apart; objects by identity */
n = .relation~new
o1 = .object~new; o2 = .object~new
n~put('one', '1'); n~put('zero-one', '01'); n~put('x', o1); n~put('y', o2); n~put(o1, 'k'); n~put(o2, 'k')
say 'values' n~at(1) n~at('01') n~at(0 + 1) n~items('1')
say 'objects' n~at(o1) n~at(o2) (n~at(.object~new) == .nil) n~hasItem(o2, 'k') (n~index(o2) == 'k')
say 'object removeItem' (n~removeItem(o1, 'k') == o1) (n~at('k') == o2) n~items('k')
s = .string~new('1')
say 'string object index' n~at(s) n~hasIndex(s)

/* a copy is independent */
c = r~copy
c~put('d1', 'd'); c~removeItem('b1', 'b')
say 'copy' join(c~allIndexes) '/' join(r~allIndexes)

/* one index with many items: removals in any order keep the rest in order */
m = .relation~new
do i = 1 to 200; m~put('v'i, 'k'); m~put('w'i, 'w'); end
do i = 1 to 200 by 2; m~removeItem('v'i, 'k'); end
do i = 200 to 5 by -1; m~removeItem('w'i, 'w'); end
say 'many' m~items m~items('k') m~items('w') m~at('k') join(m~allAt('w'))
say 'many order' m~allItems[1] m~allItems[2] m~allItems[100] m~allItems[104]
do i = 2 to 198 by 2; m~removeItem('v'i, 'k'); end
say 'many left' join(m~allItems) '/' join(m~allIndexes)
sp = m~supplier
line = ''
do while sp~available; line = line sp~index'='sp~item; sp~next; end
say 'supplier' line
exit

join: procedure
  use arg a
  line = ''
  do i = 1 to a~items; line = line a[i]; end
  return strip(line)
