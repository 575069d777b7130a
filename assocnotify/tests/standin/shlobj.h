/*
 * Linux stand-in for the one corner of the Windows shell API that
 * assocnotify uses, so that its source builds unchanged as a test subject.
 * The values are the Windows ones.
 */
#ifndef ASSOCNOTIFY_STANDIN_SHLOBJ_H
#define ASSOCNOTIFY_STANDIN_SHLOBJ_H

#define SHCNE_ASSOCCHANGED 0x08000000L
#define SHCNF_IDLIST 0x0000u

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Appends one line describing the call to the file named by the environment
 * variable ASSOCNOTIFY_RECORD:
 *   "SHChangeNotify event=0x08000000 flags=0x0 item1=null item2=null"
 * (items print as "null" or "set"). Aborts when the variable is unset or the
 * file cannot be written, so a lost record never passes for "not called".
 */
void SHChangeNotify(long event, unsigned int flags, const void *item1, const void *item2);

#ifdef __cplusplus
}
#endif

#endif
