/* lang_class_cycle: a class that inherits from itself, directly or through
   others, is an error when its package is installed. */
nl = '0a'x
cases = .array~new
cases~append('::class A subclass A')
cases~append('::class A subclass B' nl '::class B subclass A')
cases~append('::class M mixinclass M')
cases~append('::class A inherit A')
cases~append('::class M mixinclass Object' nl '::class A inherit B' nl '::class B subclass M inherit A')
do src over cases
  say install(src)
end
-- at run time too
m = .Object~subclass('m')
signal on syntax name inherit
m~inherit(m)
say 'wrong: inherited'
exit
inherit:
  say 'inherit:' condition('o')~code condition('o')~message
  exit

install: procedure expose nl
  use arg src
  signal on syntax
  p = .Package~new('cycle', src)
  return 'wrong: installed' changestr(nl, src, ' ; ')
syntax:
  c = condition('o')
  return c~code 'line' c~position':' c~message
