/* Builds a string one byte at a time: s = s || 'x' */
parse arg n
s = ''
do n
  s = s || 'x'
end
say 'concat' n length(s)
