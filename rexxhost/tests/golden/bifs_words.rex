-- Word built-in functions: a word is a run of non-space characters.
say 'word:' word('Now is the time', 3) '['word('Now is the time', 5)']' word('  lead  trail  ', 1)
say 'words:' words('Now is the time') words('') words('   ') words(' a  b ') words('a' || '09'x || 'b')
say 'wordindex:' wordindex('Now is the time', 3) wordindex('Now is the time', 6) wordindex('  x', 1)
say 'wordlength:' wordlength('Now is the time', 2) wordlength('Now comes the time', 2) wordlength('Now is the time', 5)
say 'wordpos:' wordpos('the', 'now is the time the') wordpos('The', 'now is the time') wordpos('is the', 'now is the time') wordpos('is   the', 'now is the time') wordpos('is time', 'now is the time') wordpos('be', 'To be or not to be', 3) wordpos('', 'a b') wordpos('time of', 'the time') wordpos('the', 'now is the time the', 4)
say 'subword:' '['subword('Now is  the time', 2, 2)']' '['subword('Now is  the time', 3)']' '['subword('Now is the time', 5)']' '['subword(' a  b  c ', 1, 2)']' '['subword('a b', 1, 0)']' '['subword(' a  b  ', 2, 9)']'
say 'delword:' '['delword('Now is the time', 2, 2)']' '['delword('Now is the time ', 3)']' '['delword('Now is the time', 5)']' '['delword('Now is   the time', 3, 1)']' '['delword(' a b', 1, 1)']' '['delword('a b', 1, 0)']'
say 'space:' '['space('abc  def  ')']' '['space('  abc def ', 3)']' '['space('abc  def', 1, '+')']' '['space('  abc  def  ', 0)']' '['space('')']'
