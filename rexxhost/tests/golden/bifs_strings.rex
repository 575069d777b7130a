-- String built-in functions: one line per family, [brackets] show blanks.
say 'length:' length('') length('abc') length(' a b ')
say 'substr:' '['substr('abcdef', 2, 3)']' '['substr('abcdef', 4)']' '['substr('abc', 2, 5, '.')']' '['substr('abc', 5)']' '['substr('abc', 5, 2)']' '['substr('abc', 1, 0)']'
say 'substr whole args:' substr('abcdef', '2.0', ' 3 ') substr('abcdef', 1e0, 2)
say 'left:' '['left('abc', 2)']' '['left('abc', 5)']' '['left('abc', 5, '*')']' '['left('abc', 0)']'
say 'right:' '['right('abc', 2)']' '['right('abc', 5)']' '['right('12', 5, '0')']' '['right('abc', 0)']'
say 'center:' '['center('abc', 7)']' '['center('abc', 8, '-')']' '['centre('The blue sky', 8)']' '['center('abcd', 3)']' '['center('ab', 0)']'
say 'copies:' '['copies('ab', 3)']' '['copies('ab', 0)']' '['copies('', 5)']'
say 'reverse:' '['reverse('abc d')']' '['reverse('')']'
say 'strip:' '['strip('  ab c  ')']' '['strip('  ab  ', 'L')']' '['strip('  ab  ', 't')']' '['strip('xxaxx', , 'x')']' '['strip('0012300', 'Leading', '0')']' c2x(strip('09'x || 'a '))
say 'upper:' upper('abcXYZ 1') '['upper('abcdef', 2, 3)']' upper('abc', 5)
say 'lower:' lower('ABC xyZ') lower('ABCDEF', 4) lower('ABCDEF', 2, 1)
say 'pos:' pos('b', 'abcabc') pos('b', 'abcabc', 3) pos('x', 'abc') pos('', 'abc') pos('abc', 'ab') pos('c', 'abc', 9)
say 'lastpos:' lastpos('b', 'abcabc') lastpos(' ', 'abc def ghi', 7) lastpos('cd', 'abcd', 3) lastpos('', 'abc') lastpos('a', 'abc', 99)
say 'insert:' '['insert(' ', 'abcdef', 3)']' '['insert('123', 'abc', 5, 6)']' '['insert('uv', 'abc', 2, 4, '+')']' '['insert('x', 'abc')']' '['insert('123', 'def', 5, 6, '+')']'
say 'overlay:' '['overlay(' ', 'abcdef', 3)']' '['overlay('.', 'abcdef', 3, 2)']' '['overlay('qq', 'abcd')']' '['overlay('qq', 'abcd', 4)']' '['overlay('123', 'abc', 5, 6, '+')']'
say 'delstr:' delstr('abcd', 3) delstr('abcde', 3, 2) delstr('abcde', 6) '['delstr('abc', 1)']' delstr('abc', 2, 0)
say 'changestr:' changestr('1', '101100', '') changestr('1', '101100', 'ab') changestr('', 'abc', 'x') changestr('aa', 'aaaaa', 'b') changestr('a', 'banana', 'o', 2)
say 'countstr:' countstr('1', '101101') countstr('aa', 'aaaaa') countstr('', 'abc') countstr('x', '')
say 'abbrev:' abbrev('Print', 'Pri') abbrev('PRINT', 'Pri') abbrev('PRINT', 'PRI', 4) abbrev('PRINT', 'PRY') abbrev('PRINT', '') abbrev('PRINT', '', 1) abbrev('PR', 'PRINT')
say 'compare:' compare('abc', 'abc') compare('abc', 'ak') compare('ab ', 'ab') compare('ab ', 'ab', 'x') compare('abc', 'abcd') compare('', '')
say 'translate:' translate('abcdef') translate('abbc', '&', 'b') translate('abcdef', '12', 'ec') translate('abcdef', '12', 'abcd', '.') translate('4123', 'abcd', '1234') translate('abc', , , '*') translate('aba', 'xy', 'aa')
say 'translate default tablei:' translate('0001'x, 'xyz') '['translate('ab', 'xyz')']'
say 'verify:' verify('123', '0123456789') verify('1Z3', '0123456789') verify('AB4T', '1234567890', 'M') verify('AB4T', '1234567890', 'N') verify('1P3Q4', '1234567890', , 3) verify('ABCDE', '', , 3) verify('AB3CD5', '1234567890', 'm', 4) verify('', 'abc') verify('abc', 'abc', 'M', 9)
say 'xrange:' xrange('a', 'f') c2x(xrange('FE'x, '01'x)) length(xrange()) xrange('x', 'x')
