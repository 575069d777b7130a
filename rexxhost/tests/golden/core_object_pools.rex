/* Object variables, per scope class, through NEW, COPY and reuse. */

-- a method's variables start unset on every call, also after a call that
-- set many of them, and an object's start unset after one was dropped
t = .tally~new
say t~fill(5) t~fill(2) '/' t~fill(30) t~fill(2)
say t~probe t~unset
o = .tally~new
o~keep(42)
say o~kept
drop o
o = .tally~new
say o~kept

-- a method that exposes a variable and one with a local variable of that
-- name take turns in the same pool: neither sees the other's
s = .shifts~new
say s~outer s~inner s~outer s~inner s~outer

-- each scope class has its own pool; a copy has its own pools as well
d = .derived~new('sub', 'base')
say d~mine d~theirs
c = d~copy
c~setMine('copied')
say d~mine d~theirs '/' c~mine c~theirs

-- INIT is looked up again after the class's methods change
.late~define('INIT', 'expose v; use arg v; v = "init" v')
say .late~new('one')~v
.late~define('INIT')
say .late~new('two')~v
.late~inherit(.starter)
say .late~new('three')~v

-- a class name read again and again finds what the packages offer at each
-- pass: a package loaded meanwhile, a .local entry only where no package has
-- the name
do i = 1 to 3
  if i = 2 then .context~package~loadPackage('lib/GOLDENPKG.CLS')
  .local~late = 'shadow' i
  .local~poolpass = 'pass' i
  say i .greeter .late~id .poolpass
end

-- messages to a class object find what its metaclass has at each pass
do i = 1 to 3
  select
    when i = 2 then .poolmeta~define('NEW', 'return "made by the metaclass"')
    when i = 3 then .poolmeta~define('NEW')
    otherwise nop
  end
  say i .pooled~new .pooled~id
end
return

::class tally
::method fill
  use arg n
  do i = 1 to n
    call value 'V'i, i
  end
  return symbol('V1') symbol('V'n) symbol('V'||(n + 1)) symbol('V5') symbol('V30')
::method probe
  return symbol('V1') symbol('I') symbol('N')
::method unset
  return v1 i n
::method keep
  expose k
  use arg k
::method kept
  expose k
  return symbol('K')

::class shifts
::method init
  expose v
  v = 'object'
::method outer
  expose v
  return v
::method inner
  r = symbol('V')
  v = 'local'
  return r v

::class base
::method init
  expose v
  use arg v
::method theirs
  expose v
  return v

::class derived subclass base
::method init
  expose v
  use arg v, w
  self~init:super(w)
::method mine
  expose v
  return v
::method setMine
  expose v
  use arg v

::class late
::method v
  expose v
  return symbol('V') v

::class starter mixinclass object
::method init
  say 'starter' arg(1)

::class poolmeta subclass class
::class pooled metaclass poolmeta
