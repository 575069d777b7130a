/* lang_args: the runner passes its command line as one argument string. */
say 'arg()' arg()
parse arg infile outfile rest
say 'parse arg:' infile '|' outfile '|' rest
use arg line
say 'use arg:' line
