/* core_collections: Array, List, Directory, Relation and Stem, and DO OVER
   on each kind. */
a = .array~of('x', 'y', 'z')
say 'array' a~items a[2] a~at(3) a~class~id
a~put('w', 5)
say 'array sparse' a~items (a[4] == .nil) a[5]
a~append('v')
say 'array append' a[6] a~items
g = .array~of(1, , 3)
line = ''
do item over g; line = line item; end
say 'array gap' g~items (g[2] == .nil) line
e = .array~new
say 'array empty' e~items (e[1] == .nil)
line = ''
do item over .array~of(3, 1, 2); line = line item; end
say 'array over' line
l = .list~new
l~append('first'); l~insert('second'); l~insert('zeroth', .nil)
say 'list' l~items l~firstItem l~lastItem
line = ''
do item over l; line = line item; end
say 'list over' line
say 'list empty' (.list~new~firstItem == .nil)
d = .directory~new
d~put('value1', 'key1')
d['KEY2'] = 'value2'
d~Key3 = 'value3'
say 'directory at' d~at('key1') d['KEY2'] d~key3 d['KEY3'] d~items
say 'directory missing' (d~at('nokey') == .nil) (d['nokey'] == .nil) d~hasEntry('KEY2') d~hasEntry('nokey')
say 'directory case' d~hasEntry('key3') d~hasEntry('Key2') d~hasIndex('KEY3') d~hasIndex('key3') (d['key3'] == .nil)
removed = d~remove('key1')
say 'directory remove' removed d~hasEntry('key1') d~items (d~remove('nokey') == .nil)
d~put(.nil, 'NILENTRY')
say 'directory nil entry' d~hasIndex('NILENTRY') (d~nilentry == .nil)
say 'directory unknown' (d~nosuchentry == .nil)
r = .relation~new
r~put('a1', 'a'); r~put('a2', 'a'); r~put('b1', 'b')
all = r~allAt('a')
say 'relation' r~items all~class~id all~items sortedPair(all) r~hasIndex('a') r~hasIndex('c') r['b']
say 'relation none' r~allAt('c')~items
r~removeItem('a1', 'a')
say 'relation removeItem' r~items r~allAt('a')~items r~allAt('a')[1] r~hasIndex('a')
r~removeItem('a2', 'a')
say 'relation emptied' r~hasIndex('a') r~items
s = .stem~new('S.')
s[1] = 'one'
say 'stem' s[1] s[2] s~class~id
t. = 'default'
t.1 = 'one'
stemobj = t.
say 'stem default' stemobj[1] stemobj[7] stemobj~class~id
stemobj['X'] = 'ex'
say 'stem via obj' t.x
line = ''
do k over .directory~new~~put(1, 'only'); line = line k; end
u.name = 1
do k over u.; line = line k; end
say 'over indexes' line
exit

sortedPair: procedure
  use arg pair
  if pair[1] < pair[2] then return pair[1] pair[2]
  return pair[2] pair[1]
