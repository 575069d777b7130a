/*
 * thread_ids.h - thread IDs in their text form.
 *
 * A thread ID crosses to Rexx and Java as the unsigned decimal text of its
 * pthread_self() value ("%lu").
 */
#ifndef KORVANE_JVM_THREAD_IDS_H
#define KORVANE_JVM_THREAD_IDS_H

#include <pthread.h>

extern "C" {

/* The thread an ID text names: leading blanks and a '+' allowed, decimal
 * digits up to the first other character.  0 for null, for text with no
 * digits or a minus sign, and for a number an unsigned long cannot hold. */
pthread_t zolParseThreadID(const char *text);

} /* extern "C" */

#endif /* KORVANE_JVM_THREAD_IDS_H */
