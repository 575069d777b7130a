/* Stem and directory tables: order after removal and re-insertion, keys
   that look alike, many keys that share low bits, and compaction. */
do i = 1 to 5; a.i = i * 10; end
drop a.2
a.2 = 'again'
call showOrder 'stem after drop and set', a.
k = '007'; a.k = 'zeros'; k = 7; a.k = 'seven'; k = ' 7'; a.k = 'blank'
say 'alike:' a.007 a.7 a.k a.0007
do i = 1 to 3000; k = i * 65536; b.k = i; end
t = 0
do i = 1 to 3000; k = i * 65536; t = t + b.k; end
k = 3001 * 65536
say 'power-of-two keys:' t b.k
d = .directory~new
do i = 1 to 100; d[i] = i * i; end
do i = 1 to 100; if i // 4 \= 0 then d~remove(i); end
say 'after compaction:' d~items d[8] d[9] d~hasIndex(9) d~hasIndex(96)
d[3] = 'back'
d[8] = 'changed'
call showOrder 'directory order', d
exit

showOrder: procedure
  use arg label, coll
  s = ''
  sup = coll~supplier
  do while sup~available
    s = s sup~index'='sup~item
    sup~next
  end
  say label':'s
  return
