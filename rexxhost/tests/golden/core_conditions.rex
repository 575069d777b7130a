/* core_conditions: SIGNAL ON SYNTAX and HALT (with and without NAME), RAISE,
   and the condition object condition('O'), whose entries are also reachable
   as messages.  Line numbers matter here: POSITION and TRACEBACK name them. */
say 'before any' (condition('O') == .nil)
signal on syntax
x = 'abc' + 1
say 'wrong: not trapped'
syntax:
  c = condition('O')
  say 'rc' rc 'class' c~class~id
  say 'condition' c['CONDITION'] c~condition
  say 'code' c['CODE'] c~code
  say 'rc entry' c['RC'] c~rc
  say 'errortext' c['ERRORTEXT'] '|' c~errortext
  say 'message' c['MESSAGE'] '|' c~message
  say 'position' c['POSITION'] c~position
  say 'program' (c~program == c['PROGRAM']) (c~program == .context~package~name)
  say 'traceback' c~traceback~class~id c~traceback~items '|' c~traceback~firstItem
  say 'description' c~hasIndex('DESCRIPTION')
  say 'additional' c~additional~class~id c~additional[1]
signal on syntax name trapped
raise syntax 40.900 additional (.array~of('boom'))
trapped:
  c = condition('O')
  say 'raise' c~code c~rc c~message '|' c~errortext '|' c~additional[1] c~position
  say 'raised traceback' c~traceback~firstItem
signal on syntax name trapped2
raise syntax 93.901 array (3)
trapped2:
  c = condition('O')
  say 'raise array' c~code c~message
signal on syntax name trapped3
call deeper
trapped3:
  c = condition('O')
  say 'from routine' c~code c~position c~traceback~items
  say 'traceback 1' c~traceback[1]
  say 'traceback 2' c~traceback[2]
signal on syntax name trapped4
call turnsoff
q = 1 / 0
trapped4:
  say 'caller trap kept' condition('O')~code
signal on syntax name trapped5
call twice
trapped5:
  say 'trap off once fired' condition('O')~code
signal on halt name halted
raise halt description 'why'
halted:
  c = condition('O')
  say 'halt' c~condition c~description c~instruction
signal on halt
raise halt
halt:
  say 'halt label' condition('O')~condition
call tries
exit

deeper: procedure
  y = nothere()
  return

turnsoff:
  signal off syntax
  return

-- the first error is trapped; the trap is then off, so the second one
-- goes to the caller
twice: procedure
  signal on syntax name again
  x = 1 / 0
again:
  x = 'a' + 1
  return 'wrong'

tries: procedure
  say 'if' try(1)
  say 'select' try(2)
  say 'label' try(3)
  say 'not found' try(4)
  say 'no method' try(5)
  say 'no data' try(6)
  say 'nil' try(7)
  return

try: procedure
  signal on syntax name tryFailed
  select
    when arg(1) = 1 then if 2 then nop
    when arg(1) = 2 then select; when 0 then nop; end
    when arg(1) = 3 then signal nosuchlabel
    when arg(1) = 4 then call nosuchroutine
    when arg(1) = 5 then x = .array~new~nosuchmethod
    when arg(1) = 6 then x = nodata()
    when arg(1) = 7 then x = .nil~nosuchmethod
  end
  return 'no error'
tryFailed:
  c = condition('O')
  return c~code '|' c~message

nodata: return
