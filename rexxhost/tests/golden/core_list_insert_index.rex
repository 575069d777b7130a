/* INSERT after an index that names no item of the list is an error, whatever the index is. */
l = .list~new
first = l~append('a')
l~append('b')
do bad over .array~of('x', '1.5', 99, '')
  say tryInsert(l, bad)
end
l~insert('after first', first)
say l~makearray~toString('L', ',')
exit

tryInsert: procedure
  use arg l, at
  signal on syntax name refused
  l~insert('c', at)
  return 'inserted after' at
refused:
  return 'refused' at rc condition('D')
