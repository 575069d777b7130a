-- Conversions between characters, hex, binary and decimal; bit operations.
say 'c2x:' c2x('abc') c2x('0102FF'x) '['c2x('')']'
say 'x2c:' x2c('616263') x2c('61 62 63') c2x(x2c('F')) c2x(x2c('1 23')) '['x2c('')']' x2c('4a4B')
say 'x2b:' x2b('C3') x2b('1') x2b('1 02') '['x2b('')']'
say 'b2x:' b2x('11000011') b2x('111') b2x('1 0000 0001') '['b2x('')']' b2x('0')
say 'c2d:' c2d('09'x) c2d('81'x) c2d('FF81'x) c2d('') c2d('a')
say 'c2d signed:' c2d('81'x, 1) c2d('81'x, 2) c2d('FF81'x, 2) c2d('FF81'x, 1) c2d('F081'x, 2) c2d('F081'x, 1) c2d('0031'x, 0) c2d('7F'x, 1) c2d('80'x, 1)
say 'x2d:' x2d('0E') x2d('81') x2d('F81') x2d('FF81') x2d('c6 f0') '['x2d('')']'
say 'x2d signed:' x2d('81', 2) x2d('81', 4) x2d('F081', 4) x2d('F081', 3) x2d('F0', 1) x2d('F0', 0) x2d('8', 1)
say 'd2x:' d2x(9) d2x(129) d2x(129, 1) d2x(129, 2) d2x(129, 4) d2x(127, 4) d2x(-127, 4) d2x(-1, 2) d2x(0) '['d2x(5, 0)']' d2x(-256, 2) d2x(255) d2x('1E2') d2x(' 12 ')
say 'd2c:' d2c(65) c2x(d2c(0)) c2x(d2c(127, 2)) c2x(d2c(-1, 2)) c2x(d2c(-129, 2)) c2x(d2c(256)) c2x(d2c(65, 1)) '['d2c(65, 0)']'
say 'round trip:' x2d(d2x(123456789)) c2d(d2c(987654321)) d2x(x2d('ABCDEF')) x2c(c2x('Rexx'))
numeric digits 30
say 'big c2d:' c2d('FFFFFFFFFFFFFFFFFF'x) c2d('FFFFFFFFFFFFFFFFFF'x, 9) c2d('80000000000000000000'x, 10) c2d('000000000000000001'x)
say 'big x2d:' x2d('123456789ABCDEF0123') x2d('FFFFFFFFFFFFFFFFFF', 18) x2d('8000000000000000', 16)
say 'big d2x:' d2x(4722366482869645213695) d2x(-4722366482869645213695, 20) d2x(12345678901234567890123) c2x(d2c(1180591620717411303424))
numeric digits 9
say 'bitand:' c2x(bitand('73'x, '27'x)) c2x(bitand('13'x, '5555'x)) c2x(bitand('13'x, '5555'x, '74'x)) bitand('pQrS', , 'DF'x)
say 'bitor:' c2x(bitor('15'x, '24'x)) c2x(bitor('15'x, '2456'x)) c2x(bitor('15'x, '2456'x, 'F0'x)) bitor('ABC', , ' ')
say 'bitxor:' c2x(bitxor('12'x, '22'x)) c2x(bitxor('1211'x, '22'x)) c2x(bitxor('1111'x, '444444'x)) c2x(bitxor('1111'x, '444444'x, '40'x)) c2x(bitxor('C711'x, '222222'x, ' '))
