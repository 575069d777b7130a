/* A compound assignment whose tail is an object: its STRING method runs while
   the tail is built, and here it changes the variable the value comes from. */
o = .changer~new
o~run
::class changer
::method run
  expose v
  k = self
  v = 'first' || '!'
  s.k = v
  say 'stored' s.key 'variable' v
::method string
  expose v
  v = 'second' || '!'
  return 'KEY'
