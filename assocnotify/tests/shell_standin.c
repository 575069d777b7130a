/* Records calls of the stand-in SHChangeNotify for the tests to read back. */
#include <stdio.h>
#include <stdlib.h>
#include <shlobj.h>

/* Reduces a pointer to null or not, so the record holds no address that could vary between runs. */
static const char *item_text(const void *item)
{
    return item ? "set" : "null";
}

/* Never returns, so callers need no else branch; abort ends the process by signal, which fails the
   tests' WIFEXITED check. */
static void give_up(const char *why)
{
    fprintf(stderr, "SHChangeNotify stand-in: %s\n", why);
    abort();
}

void SHChangeNotify(long event, unsigned int flags, const void *item1, const void *item2)
{
    const char *path = getenv("ASSOCNOTIFY_RECORD");
    FILE *record;

    if (path == NULL || *path == '\0')
        give_up("ASSOCNOTIFY_RECORD is not set");
    /* Appending keeps earlier calls, so a repeated notification shows as a second line. */
    record = fopen(path, "a");
    if (record == NULL)
        give_up("cannot open the file named by ASSOCNOTIFY_RECORD");
    fprintf(record, "SHChangeNotify event=0x%08lx flags=0x%x item1=%s item2=%s\n",
            (unsigned long)event, flags, item_text(item1), item_text(item2));
    /* The short line is normally still buffered, so a write error surfaces here. */
    if (fclose(record) != 0)
        give_up("cannot write the file named by ASSOCNOTIFY_RECORD");
}
