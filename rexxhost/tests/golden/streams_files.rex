/* streams_files: the stream functions on a temporary file, a table of
   operations and what each answers, then the Stream class and NOTREADY. */
tmp = value('TMPDIR', , 'ENVIRONMENT')
if tmp == '' then tmp = '/tmp'
f = tmp'/korvane-streams-'date('S')'-'translate(time('L'), '--', ':.')'-'random(0, 99999)
g = f'.missing'
-- each line between CASES and END is an expression and what follows "--" a note
cases = .array~new
do i = 1 while sourceline(i) \= 'CASES'; end
do i = i + 1 while sourceline(i) \= 'END'
  parse value sourceline(i) with code '--' .
  cases~append(strip(code))
end
do code over cases
  say left(code, 45) '->' try(code, f, g)
end
-- the Stream class
s = .stream~new(f)
say 'new' s~state (s~qualify == f)
say 'open' s~open('write replace') s~state
s~lineout('a'); s~say('b'); s~arrayout(.array~of('c', 'd')); s~charout('e')
say 'close' s~close s~state
say 'arrayin' s~arrayin~toString(, ',') s~state
t = .stream~new(f)
say 'linein' t~linein t~lines t~lines('C') t~chars t~charin(, 2)
sp = t~supplier
line = ''
do while sp~available; line = line sp~index':'sp~item; sp~next; end
say 'supplier' strip(line)
say 'position' t~seek('=1') t~linein t~query('position read line') t~command('query size')
t~close
say 'makearray' .stream~new(f)~makearray~items
-- NOTREADY is raised where it is trapped, and only there; a CALL ON handler
-- returns into the function, which goes on with its result
handled = 0
call on notready name whenNotReady
say 'call on' '['linein(g)']' '['charin(g)']' handled
call off notready
say 'trap off' '['linein(g)']' handled
signal on notready name notReady
x = linein(g)
say 'not reached'
notReady:
say 'notready' condition('C') (condition('D') == g) x
signal on notready name atEnd
.stream~new(f)~~linein~~linein~~linein~~linein~~linein~~linein
say 'not reached'
atEnd:
say 'notready at end' condition('C')
'rm -f' f
exit

whenNotReady:
handled = handled + 1
say 'handler' condition('C') condition('I') (condition('D') == g) 'sigl' sigl
return

/*
CASES
stream(f)   -- nothing opened yet
lineout(f, 'first')
lineout(f, 'second')
charout(f, 'third')   -- a last line without its newline
stream(f)
lineout(f)   -- closes
stream(f)
stream(f, 'c', 'query size')
stream(f, 'c', 'query exists') == f
lines(f)
lines(f, 'C')
linein(f)
chars(f)
charin(f, , 3)
linein(f)
linein(f)
lines(f)
linein(f)   -- past the end
stream(f)
stream(f, 'd')
linein(f, 1)   -- back to line 1
charin(f, 1, 5)
stream(f, 'c', 'seek =2 read line')
linein(f)
stream(f, 'c', 'query position read')
stream(f, 'c', 'query position read line')
stream(f, 'c', 'seek <5 read')
charin(f, , 10)
linein(f, 2, 0)   -- positions only
linein(f)
stream(f, 'c', 'close')
stream(f, 'c', 'open write replace')
lineout(f, 'new')
stream(f, 'c', 'query size')
linein(f)   -- opened for writing only
stream(f)
stream(f, 'c', 'open read')
lineout(f, 'x')   -- opened for reading only
stream(f, 'c', 'close')
charout(f, 'N', 1)   -- overwrites in place
lineout(f, 'more')
lineout(f)
c2x(charin(f, 1, 9))
stream(f, 'c', 'query streamtype')
stream(f, 'c', 'query position write')
stream(f, 'c', 'query handle') > 2
stream(f, 'c', 'query timestamp') > 2000
stream(f, 'c', 'close')
stream(f, 'c', 'query streamtype')
linein(g)
stream(g)
stream(g, 'd')
lines(g) chars(g)
stream(g, 'c', 'query exists')
stream(g, 'c', 'open read')
stream(f, 'c', 'bogus')
stream(f, 'x')
lineout(f, 'a', 0)
linein(f, , 2)
charin(f, 'x')
lines(f, 'Q')
stream('stdout', 'c', 'query streamtype')
stream('', 's')
END
*/

try: procedure
  use arg code, f, g
  signal on syntax name failed
  return .routine~new('case', 'use arg f, g; return' code)~call(f, g)
failed:
  return 'error' condition('O')~code':' condition('O')~message
