/* lang_queue: PUSH puts a line first in the external data queue, QUEUE
   last; PULL takes the first, and with the queue empty reads standard
   input (empty here). */
say 'queued' queued()
push 'b'; push 'a'; queue 'c'; queue
say 'queued' queued()
do while queued() > 0
  parse pull line
  say '['line']'
end
push 'upper case'
pull up
say up
pull none
say 'empty queue, no input: ['none']' queued()
