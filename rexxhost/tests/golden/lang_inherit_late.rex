/* lang_inherit_late: a class that inherits a mixin after its subclasses
   have been used; they and theirs see the mixin's methods from then on,
   before their own superclass's, after their own. */
say .d~new~hello
say .e~new~hello
say .e~new~isA(.m)
.c~inherit(.m)
say .d~new~greet
say .e~new~greet
say .d~new~isA(.m) .e~isSubclassOf(.m)
say .f~new~greet
-- a mixin that inherits another later on
.m~inherit(.n)
say .e~new~fromN
signal on syntax
say .c~new~other
exit
syntax:
  say condition('o')~code condition('o')~message
  exit

::class c
::method hello
  return 'hello from C'

::class d subclass c
::class e subclass d

::class f subclass c
::method greet
  return 'greet from F'

::class m mixinclass Object
::method greet
  return 'greet from M'

::class n mixinclass Object
::method fromN
  return 'from N'
