/* core_uninit: a class's UNINIT runs once when the last reference to an
   object goes, before the next clause; it sees the object's variables;
   an error in it is reported and the program goes on; an object that
   UNINIT stores away lives on and is not finalised again. */
a = .noisy~new('a')
drop a
say 'after drop'
b = .noisy~new('b')
c = b
b = 'replaced'
say 'one reference left'
c = 0
say 'after last reference'
arr = .array~of(.noisy~new('in array 1'), .noisy~new('in array 2'))
arr = .nil
say 'after array'
call makeAndForget
say 'after routine'
say 'result kept' keep()~name
say 'after result'

-- an UNINIT that fails does not stop the program
x = .failing~new
drop x
say 'after failing uninit'

-- resurrection: the object is stored away by its UNINIT and lives on
r = .phoenix~new('p')
drop r
say 'saved' .local~saved~name
.local~saved = .nil
say 'after second release'

-- subclasses inherit UNINIT; a chain of objects each with UNINIT
.local~count = 0
head = .nil
do i = 1 to 20000
  head = .counted~new(head)
end
drop head
say 'counted' .local~count

-- what is alive when the program ends is finalised after its last clause
last = .noisy~new('at end')
say 'last clause'
exit

makeAndForget: procedure
  local = .noisy~new('routine local')
  return

keep: return .noisy~new('returned')

::class noisy
::method init
  expose name
  use arg name
::method name
  expose name
  return name
::method uninit
  expose name
  say 'uninit' name

::class failing
::method uninit
  say 'failing uninit runs'
  return 1 + 'x'

::class phoenix subclass noisy
::method uninit
  self~uninit:super
  .local~saved = self

::class link
::method init
  expose next
  use arg next
::method uninit
  .local~count = .local~count + 1

::class counted subclass link
