/* The information routines of the bsf package, as a Rexx program calls them. */
say 'BsfVersion:' BsfVersion()
say 'BsfInvokedBy:' BsfInvokedBy()
say 'BsfLoadFuncs:' BsfLoadFuncs() 'BsfDropFuncs:' BsfDropFuncs()

/* A new stem from each query routine. */
call showNames 'BsfQueryAllFunctions()', BsfQueryAllFunctions()
call showNames 'BsfQueryRegisteredFunctions()', BsfQueryRegisteredFunctions()

/* A stem of the caller's: tails 0 to 17 are written, the others kept. */
q.20 = 'kept'
r = BsfQueryAllFunctions(q.)
say 'passed stem:' q.0 q.1 q.17 q.18 q.20 r[20]
u.20 = 'kept'
r = BsfQueryRegisteredFunctions(u.)
say 'passed stem:' u.0 u.1 u.17 u.18 u.20 r[20]

/* The error-text switch: only exactly "0" or "1" changes it. */
say 'BsfShowErrorMessage():' BsfShowErrorMessage()
call show '0'
say 'BsfShowErrorMessage():' BsfShowErrorMessage()
call show '1 '
say 'BsfShowErrorMessage():' BsfShowErrorMessage()
call show '1'
call show ' 0'
call show '01'
call show ''
say 'BsfShowErrorMessage():' BsfShowErrorMessage()

/* Thread and instance IDs need no Java. */
tid = BsfGetTID()
say 'BsfGetTID: digits only' (verify(tid, '0123456789') == 0) '- same again' (tid == BsfGetTID())
riid = BsfGetRIID()
say 'BsfGetRIID: starts 0x' (left(riid, 2) == '0x') '- hex digits' datatype(substr(riid, 3), 'X')

exit

showNames: procedure
  use arg title, s
  names = ''
  do i = 1 to s[0]
    names = names s[i]
  end
  say title 'stem.0='s[0]':'names
  return

show: procedure
  signal on syntax name refused
  say "BsfShowErrorMessage('"arg(1)"'):" BsfShowErrorMessage(arg(1))
  return
refused:
  say "BsfShowErrorMessage('"arg(1)"'): condition" condition('O')~code':' condition('O')~message
  return

::requires "Korvane" LIBRARY
