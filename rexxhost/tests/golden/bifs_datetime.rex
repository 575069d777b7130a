-- DATE and TIME: every format through conversion of a fixed date or time,
-- the current ones by shape and agreement; RANDOM by range and seed.
say 'date from S:' date('N', '20261220', 'S') date('B', '20261220', 'S') date('D', '20261220', 'S') date('E', '20261220', 'S') date('O', '20261220', 'S') date('U', '20261220', 'S') date('M', '20261220', 'S') date('W', '20261220', 'S') date('S', '20261220', 'S')
say 'date edges:' date(, '00010101', 'S') date('B', '00010101', 'S') date('W', '00010101', 'S') date('B', '19700101', 'S') date('W', '19700101', 'S') date('D', '20241231', 'S') date('N', '20240229', 'S') date('B', '99991231', 'S')
say 'date from B:' date('S', 0, 'B') date(, 739969, 'B') date('S', 3652058, 'B') date('S', 719162 + 59, 'B')
say 'date from N:' date('S', '1 Mar 2000', 'N') date('B', '31 Dec 1999', 'N') date('W', '29 Feb 2000', 'N') date('S', '7 Jan 2026')
say 'date from E U O:' date('S', '13/01/26', 'E') date('S', '01/13/26', 'U') date('S', '26/01/13', 'O') date('S', '12/31/99', 'U')
say 'date from D:' (left(date('S', 32, 'D'), 4) = left(date('S'), 4)) substr(date('S', 32, 'D'), 5)
d = date('S')
say 'date now:' datatype(d, 'W') length(d) (date('B') = date('B', date('S'), 'S')) (date() = date('N', date('S'), 'S')) (date('W') = date('W', date('S'), 'S'))
say 'time conversion:' time('M', '13:45:10', 'N') time('S', '13:45:10') time(, '13:45:10.5', 'L') time('L', '13:45:10', 'N') time('H', '23:59:59')
say 'time civil:' time('C', '13:45:10') time('C', '00:05:00') time('C', '12:00:00') time('N', '1:45pm', 'C') time('N', '12:30am', 'C')
say 'time from S M H L:' time('N', 3661, 'S') time('N', 90, 'M') time('S', 5, 'H') time('L', '01:02:03.25', 'L')
t = time()
say 'time now:' length(t) substr(t, 3, 1) substr(t, 6, 1) datatype(space(translate(t, ' ', ':'), 0), 'W') length(time('L')) (time('S') < 86400)
say 'elapsed:' time('R') datatype(time('E'), 'N') (time('E') >= 0) verify(time('R'), '0123456789.')
first = random(1, 6, 42)
seq = first
do 9
  seq = seq random(1, 6)
end
again = random(1, 6, 42)
do 9
  again = again random(1, 6)
end
say 'random seeded:' (seq == again) words(seq)
call random , , 7
inRange = 1
seen. = 0
do 2000
  r = random(5, 8)
  if r < 5 | r > 8 | \datatype(r, 'W') then inRange = 0
  seen.r = 1
end
say 'random range:' inRange seen.5 seen.6 seen.7 seen.8 random(3, 3) random(0) (random(10) <= 10) (random() <= 999)
