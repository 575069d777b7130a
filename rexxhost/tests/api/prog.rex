/* prog.rex - a program for CallProgram: answers its argument */
use arg a
return 'prog:' a
