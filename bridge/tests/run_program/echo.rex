/* Answers its arguments joined, so a caller sees how many arrived. */
parse arg first
return 'file got' arg() 'args:' first || '+' || arg(2)
