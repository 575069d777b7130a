/* bsf_lifetime: every Java object Rexx holds is given back when Rexx lets
   go of it. Each round makes two Java arrays of 1 MB and gets an object
   back as method results; the test runs in a 48 MB Java heap, so 400 MB
   kept alive by the bean registry would end in an OutOfMemoryError. */
call BsfShowErrorMessage 0
keep = .bsf~new('java.util.ArrayList')
do i = 1 to 400
  big = bsf.createArray('byte', 1000000)
  b = .bsf~new('java.lang.StringBuilder', 'x')
  r = b~append(big~length)~append(i)   -- two more results: the same object
  if r~length \= length('x1000000' || i) then say 'FAIL round' i r~toString
  keep~add(i)                          -- an object that stays
  byteArray = BsfRawBytes(copies('y', 1000000))   -- a byte[] of 1 MB
end
say 'rounds done' keep~size keep~get(399)
drop big b r byteArray
-- the object kept throughout still answers: no count was given back twice
say 'kept' keep~size keep~contains('400')

::requires "BSF.CLS"
