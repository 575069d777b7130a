/*
 * assocnotify: tells the Windows shell that file-type associations have
 * changed, so that its views pick up newly registered or removed types.
 *
 * With no argument it sends the notification and prints nothing; with any
 * argument at all, an empty one included, it prints its usage line instead.
 * It exits with status 0 either way: SHChangeNotify returns no result, and a
 * usage line that cannot be written is not worth a failure.
 */
#include <stdio.h>
#include <shlobj.h>

static const char usage[] =
    "%s: notify shell that file associations have changed."
    " [Korvane project, 2026, Apache License 2.0]\n";

int main(int argc, char **argv)
{
    if (argc <= 1) {
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, NULL, NULL);
        return 0;
    }
    printf(usage, argv[0]);
    return 0;
}
