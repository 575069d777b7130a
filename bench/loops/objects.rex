/* Object creation and release: each iteration makes one object whose INIT
   exposes a variable and drops it; a second class adds an UNINIT; a third
   loop exposes a variable on an existing object; a fourth is a plain call. */
parse arg n which
if n = '' then n = 200000
if which = '' then which = 'call new newuninit expose'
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
