/* core_classes: directives (::class, ::method, ::attribute, ::constant, ::routine),
   subclasses and class methods, message forms (~~, [], []=, quoted names,
   :super, FORWARD, UNKNOWN), the Object methods, Method and
   Routine objects, and environment symbols with their lookup order. */
p = .point~new(1, 2)
say 'attrs' p~x p~y
p~x = 5
say 'setter' p~x p~sum
say 'string' p p~string
say 'class' p~class~id (p~class == .point) (.point~class == .class)
say 'constants' .point~zero p~zero p~unit .point~label .point~name
q = .point3~new(1, 2, 3)
say 'builtin isA' 'abc'~isA(.string) .array~new~isA(.object) .point~hasMethod('new') .point3~hasMethod('origin')
say 'subclass' q~sum q~class~superclass~id q~isA(.point) q~isA(.class) p~isA(.point3) q~isInstanceOf(.point)
say 'super' q
say 'class method' .point~origin .point~count
say 'chained' .array~new~~append('a')~~append('b')~items
a = .array~new
a[1] = 'one'; a[3] = 'three'
say 'brackets' a[1] a[3] a~items (a[2] == .nil)
v = .vec~new
v[2] = 'b'
say 'user brackets' v[2] v~log v~hasMethod('log=') p~hasMethod('x=')
say 'quoted name' p~"SUM" p~'x' .point~"ORIGIN"
say 'dynamic' p~"TIMES"(3)
f = .forwarder~new
say 'forward' f~sum f~whatever(1)
u = .catchall~new
say 'unknown' u~foo(1, 2) u~bar
say 'hasMethod' p~hasMethod('sum') p~hasMethod('SUM') p~hasMethod('nosuch') .point~hasMethod('origin') u~hasMethod('foo')
say 'send' p~send('times', 2) p~sendWith('times', .array~of(4))
say 'objectName' p~objectName .point~objectName .array~new~objectName
p~objectName = 'my point'
say 'objectName set' p~objectName p~class~new(0,0)~objectName
s = .name~new('abc')
say 'string subclass' s s~length (s = 'abc') s~class~id (s || 'd') s~upperName
say 'equality' (p = p) (p == p) (p = .point~new(5, 2)) ('abc'~equals('abc')) ('abc'~equals('abd'))
say 'equals identity' ('abc'~equals('abc') == .true) ('x'~equals('y') == .false)
o1 = .object~new; o2 = .object~new
say 'identityHash' (o1~identityHash \== o2~identityHash) (o1~identityHash == o1~identityHash) (p~identityHash \== q~identityHash) (.point~identityHash \== .point3~identityHash)
m = .method~new('twice', 'return self~x * 2')
say 'method' m~class~id badSource(.method, 'x = (1') badSource(.routine, 'do i = 1 to 2')
r = .routine~new('adder', 'use arg a, b; return a + b')
say 'routine' r~call(2, 3) r~callWith(.array~of(4, 5)) r~class~id
say 'routine sees' .routine~new('r', 'return arg()')~call(1, , 3)
say 'public routine' total(1, 2, 3) .context~package~class~id
call total 4, 5
say 'call routine' result
say 'env symbols' .nil .true .false .nil~class~id .local~class~id .environment~class~id
say 'env lookup' .array~id .String~id .point~id .unknownthing
.local~myValue = 'local value'
.environment~myValue = 'global value'
.environment~onlyGlobal = 'g'
say 'lookup order' .myValue .onlyGlobal
.local~point = 'shadow'
say 'package first' .point~id
.local~string = 'local string'
say 'local before environment' .string
exit

-- the error number of making a Method or Routine of bad source
badSource: procedure
  signal on syntax name parsed
  use arg kind, source
  x = kind~new('bad', source)
  return 'no error'
parsed:
  return condition('O')~rc

::routine total public
  sum = 0
  do i = 1 to arg(); sum = sum + arg(i); end
  return sum

::class point public
::attribute x
::attribute y
::constant zero 0
::constant unit -1.5
::constant label 'a point'
::constant name
::method init
  expose x y
  use arg x, y
::method sum
  expose x y
  return x + y
::method times
  expose x
  return x * arg(1)
::method string
  expose x y
  return '(' || x || ',' || y || ')'
::method origin class
  return self~new(0, 0)
::method count class
  return 'counted'

::class point3 subclass point
::attribute z
::method init
  expose z
  use arg x, y, z
  self~init:super(x, y)
::method sum
  expose z
  return self~sum:super + z
::method string
  return 'point3' self~string:super

::class vec
::method init
  expose items log
  items = .array~new; log = ''
::method '[]'
  expose items log
  log = log 'at' arg(1)
  return items[arg(1)]
::method '[]='
  expose items log
  use arg value, index
  log = log 'put' index
  items[index] = value
::attribute log get

::class forwarder
::method init
  expose target
  target = .point~new(10, 20)
::method sum
  expose target
  forward to (target)
::method unknown
  use arg name, args
  return 'forwarded' name args~items

::class catchall
::method unknown
  use arg name, args
  return name':'args~items

::class name subclass string
::method upperName
  return 'NAME' self
