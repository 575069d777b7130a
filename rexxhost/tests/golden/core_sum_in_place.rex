/* A variable that adds to itself, `t = t + x`, takes the result in its own
   string: another variable holding the same string keeps the old value, and
   every form of result (whole, decimal, exponential, zero) reads back right.
   A compound operand is read as its stem holds it: an element, the stem's
   default, a dropped element's name, or a tail that is no string. */
numeric digits 9
t = 999999990; u = t
do i = 1 to 12 by 3; t = t + i; end
say 'carry' t u (t = u)
t = 1.23456789E+11 + 0; v = t
t = t - 1.23456789E+11; say 'shared' t v
t = 1.23456789E+11 + 0; t = t - 1.23456789E+11; say 'zero' t; t = t + 5; say 'from zero' t
t = -5.5; t = t + 2.25; say 'decimal' t
t = 4.99999995E+11 + 0; t = t + 499; say 'round down' t; t = t + 500; say 'round up' t
t = 9.99999999E+11 + 0; t = t + 500; say 'new digit' t
t = -1.00000000E+11 + 0; t = t + 1; say 'negative' t; t = t - 1E+11; say 'sub' t
t = 12 + 0; t = t - 12.5; say 'below zero' t
t = 6.17283945E+11 + 0; t = t + t; say 'itself' t; t = t - t; say 'itself' t
t = 1E+999999999 + 0; t = t - 1; say 'edge' t
t = '1234567890' || ''; t = t + 1; say 'ten digits' t
a. = 7; a.2 = 1.5; a.3 = 12345678901
t = 0
do i = 1 to 3; t = t + a.i; end
say 'stem' t
do i = 3 to 1 by -1; t = t - a.i; end
say 'stem back' t
drop a.2
signal on syntax name dropped
t = t + a.2
say 'not reached' t
dropped:
say 'dropped' rc t
k = .array~of(1)
signal on syntax name noString
b.1 = 4; t = 1; t = t + b.k
noString:
say 'array tail' t rc
x = '+5'; y = 2.5 + 0; y = y + x; y = y + x; say 'signed' y x
do x = x to 6; end; say 'loop' x
numeric digits 5
t = 123.45 + 0; t = t + 0.004; say 'digits 5' t
t = 12345 + 0; t = t + 6; say 'digits 5 whole' t
numeric form engineering
t = 1.2345E+7 + 0; t = t + 1; say 'engineering' t
numeric digits 12
t = 999999999 + 0; t = t + 1; say 'digits 12' t
t = 1.5 + 0; t = t + 0.25; t = t - 1E+9; say 'digits 12' t
