/* lang_values: VALUE, SYMBOL and VAR with variable tails, FILESPEC,
   QUALIFY, DIRECTORY and USERID, DROP under a stem
   default, "\" starting a term after another, errors of VALUE, ERRORTEXT,
   SOURCELINE and USE STRICT ARG, RAISE PROPAGATE, PARSE SOURCE. */
i = 2; j = 'k'; a.2 = 'two'; a.2.k = 'deep'; a.i = 'two'
cases = 'a.i a.2 a.j a.I.J a.3 a. b i 1 .5 1abc 1e3'
do w = 1 to words(cases)
  n = word(cases, w)
  v = value(n)
  if n = 'a.' then v = '(stem)'
  say left(n, 6) left(v, 8) symbol(n)
end
say 'bad symbol:' symbol('a b') symbol('') symbol('x+1')
old = value('a.i', 'new')
say 'set via tail:' old a.2 value('a.2')
say 'env symbol:' value('.true') value('.nil')~class~id
say 'var:' var('a.i') var('a.3') var('i') var('nosuch') var('1') var('a b')

-- FILESPEC parts, QUALIFY, DIRECTORY and USERID
do spec over .array~of('/usr/lib/libx.so.1', 'dir/name', 'plain', '/', '.hidden')
  say left(spec, 18) '['filespec('d', spec)'] ['filespec('p', spec)'] ['filespec('L', spec)']',
      '['filespec('name', spec)'] ['filespec('e', spec)']'
end
here = directory()
say 'qualify:' qualify('/a/./b//c/../d') qualify('/..') (qualify() == here) (qualify('x/../y') == here'/y')
say 'directory:' directory('/') directory() '['directory('/no/such/dir')']' (directory(here) == here)
'id -un > userid.tmp'
say 'userid:' (userid() == linein('userid.tmp'))
call stream 'userid.tmp', 'c', 'close'
'rm -f userid.tmp'

-- DROP of an element: unassigned, also under a default
d. = 'dflt'; d.1 = 'one'; k = 1
drop d.k d.2
say 'dropped:' d.1 d.2 d.3 symbol('d.1') symbol('d.3')
d.1 = 'again'
say 'reassigned:' d.1
e. = 'e'; drop e.5; e. = 'fresh'
say 'new default:' e.5

-- "\" after a term starts the next term
x = 0; y = 1
say 'flag:' \x '|' \y\x '|' 'a'\x

parse source os how name
say 'source:' how

-- errors: code and message, each trapped
call try "value('a b')"
call try "value('1', 'x')"
call try "errortext(-1)"
call try "errortext(100)"
call try "errortext('x')"
call try "sourceline(0)"
call try "sourceline(1000)"
call try "strict(1)"
call try "strict(, 2)"
call try "strict(1, 2, 3)"
call try "m1()"
call try "var()"
call try "filespec('x', 'a')"
call try "filespec('n')"
call try "qualify(1, 2)"
call try "userid(1)"
say .o~go
say 'strict ok:' strict(1, 2) .o~new~m(3, 4)
say propagate()
exit

try: procedure
  parse arg expr
  signal on syntax
  select
    when expr = "value('a b')" then r = value('a b')
    when expr = "value('1', 'x')" then r = value('1', 'x')
    when expr = "errortext(-1)" then r = errortext(-1)
    when expr = "errortext(100)" then r = errortext(100)
    when expr = "errortext('x')" then r = errortext('x')
    when expr = "sourceline(0)" then r = sourceline(0)
    when expr = "sourceline(1000)" then r = sourceline(1000)
    when expr = "strict(1)" then r = strict(1)
    when expr = "strict(, 2)" then r = strict(, 2)
    when expr = "strict(1, 2, 3)" then r = strict(1, 2, 3)
    when expr = "m1()" then r = .o~new~m(1)
    when expr = "var()" then r = var()
    when expr = "filespec('x', 'a')" then r = filespec('x', 'a')
    when expr = "filespec('n')" then r = filespec('n')
    when expr = "qualify(1, 2)" then r = qualify(1, 2)
    when expr = "userid(1)" then r = userid(1)
  end
  say left(expr, 18) 'no error:' r
  return
syntax:
  say left(expr, 18) condition('o')~code condition('o')~message
  return

propagate:
  signal on syntax name caught
  call raiser
  return 'not propagated'
caught:
  c = condition('o')
  return 'propagated:' c~propagated c~code

raiser:
  signal on syntax name again
  x = 1 / 0
  return
again:
  raise propagate

::routine strict
  use strict arg a, b
  return a b

::class o
::method go class
  signal on syntax
  return self~new~m(1)
syntax:
  return 'method:' condition('o')~code condition('o')~message
::method m
  use strict arg p, q
  return p q
