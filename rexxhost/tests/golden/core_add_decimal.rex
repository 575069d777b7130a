/* Addition and subtraction of numbers in exponential and decimal form at
   several precisions: results rounded to DIGITS, trailing zeros as the
   operands give them, exponential form when the integer part is too long. */
ops = '5.00000500E+11 44722 1.0E+10 5 1E+10 -5 1.0E+20 1E+20 999999999 1',
      '9.99999999E+8 1 12.50 0.5 -3.75 3.75 1.5E-3 2.25E-4 0.000001 1E-9',
      '123456789 0.6 98765.4321 -98765.4321 1E+5 1.0E+5 7.000 -7 0 0.0',
      '  42  -1E+3 +2.5e1 1.234567891E+17 -1.234567891E+17 4.4E+4 5E-1'
do d = 1 to 4
  numeric digits word('9 5 18 20', d)
  line = 'digits' digits()':'
  do i = 1 to words(ops)
    x = word(ops, i)
    do j = 1 to words(ops) by 3
      y = word(ops, j)
      line = line (x + y) (x - y)
      if length(line) > 150 then do; say line; line = ' '; end
    end
  end
  say line
end
/* a running sum past DIGITS, as a counting loop makes it */
t = 0
numeric digits 9
do i = 1 to 50000 by 7
  t = t + i * 9973
  if i // 4999 = 0 then say i t
end
say 'sum' t
