/* Object creation and release, timed per kind of iteration: loop (empty),
   call (a plain method call), new (NEW of an object whose INIT exposes one
   variable, dropping the one before), newuninit (the same with an UNINIT)
   and expose (a method that exposes one variable of an existing object).
   Arguments: iterations, then the kinds to run (all by default). */
parse arg n which
if n = '' then n = 200000
if which = '' then which = 'loop call new newuninit expose'
c = .Plain~new
do k = 1 to words(which)
  w = word(which, k)
  t = time('R')
  select
    when w = 'call' then do i = 1 to n; c~nothing; end
    when w = 'new' then do i = 1 to n; o = .Small~new(i); end
    when w = 'newuninit' then do i = 1 to n; o = .Finished~new(i); end
    when w = 'expose' then do i = 1 to n; c~touch; end
    when w = 'loop' then do i = 1 to n; nop; end
  end
  say 'objects' w n format(time('E') * 1e6 / n, , 3) 'us/op'
end

::class Plain
::method nothing
::method touch
  expose v

::class Small
::method init
  expose v
  use arg v

::class Finished
::method init
  expose v
  use arg v
::method uninit
