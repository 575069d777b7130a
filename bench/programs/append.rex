/* Appends ten bytes at a time by abuttal. */
parse arg n
s = ''
do i = 1 to n
  s = s'abcdefghij'
end
say 'append' n length(s)
