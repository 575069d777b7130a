// bifs.cpp - the classic built-in functions on strings, words, numbers and
// conversions, with TIME, DATE and RANDOM.
//
// Arguments are read in place from the caller's strings; the only
// allocation on the common paths is the result.  Bad arguments raise the
// 40.x errors with the function's name as the caller spelled it.  A word is
// a run of characters other than the space.
#include "bifs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <sys/time.h>
#include <unistd.h>

#include "arith.h"
#include "errors.h"
#include "number.h"

namespace rexx {

namespace num = rexxhost::num;

namespace {

using std::string_view;

// Longest length or position taken from an argument: larger values saturate,
// so that building a string that long fails as out of memory, not as a wrap.
constexpr size_t kMaxLength = static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max());

// ================================================================ arguments

struct Call {
    Activity &act;
    Activation &top;                    // supplies NUMERIC DIGITS/FUZZ/FORM
    const std::vector<ObjRef> &args;
    const char *name;                   // as called, for error messages
    size_t n;                           // arguments up to the last one given
    std::unique_ptr<std::string[]> held;  // string values of non-string arguments

    // True for an argument that was really passed: `n` leaves out the omitted ones at the end, and
    // a gap in the middle, as in f(a,,c), is a null reference. The optional-argument readers below
    // test this before they touch the object, since at() dereferences nothing but assumes a valid
    // index.
    bool has(size_t i) const { return i < n && args[i]; }
    RObject *at(size_t i) const { return args[i].get(); }
};

std::string argNo(size_t i) { return std::to_string(i + 1); }

// Indexes in this file count from 0 and messages count from 1, so argNo adds the one. Helpers such
// as whole() and padChar() depend on this call not returning: they go straight on to use the value
// they have just rejected.
[[noreturn]] void badArg(Call &c, int minor, size_t i, string_view found) {
    raiseError(c.act, 40, minor, {c.name, argNo(i), std::string(found)});
}

// The text of argument i ("" when omitted); valid until the call returns.
string_view text(Call &c, size_t i) {
    if (!c.has(i)) return string_view();
    RObject *o = c.at(i);
    if (isStringLike(o)) return static_cast<RString *>(o)->value;
    // The array is allocated once, with a slot for each argument, and is not resized, so views
    // already handed out for other arguments stay good. Asking again for the same non-string
    // argument assigns its slot anew, so an earlier view of that argument must not be used
    // afterwards.
    if (!c.held) c.held.reset(new std::string[c.n]);
    c.held[i] = c.act.stringValue(o);
    return c.held[i];
}

// Checks the argument count and that the first `min` arguments are given.
void arity(Call &c, size_t min, size_t max) {
    if (c.n > max) raiseError(c.act, 40, 4, {c.name, std::to_string(max)});
    if (c.n < min) raiseError(c.act, 40, 3, {c.name, std::to_string(min)});
    // The count alone does not show a gap: in f(,x) the count is 2 while the first argument is
    // null. After this loop a function may use its first `min` arguments without testing them.
    for (size_t i = 0; i < min; ++i)
        if (!c.args[i]) raiseError(c.act, 40, 5, {c.name, argNo(i)});
}

// The argument must be present, because the object is passed on unchecked; count() and position()
// test has() first. Whether a number counts as whole is decided by toWhole with the activation's
// settings.
int64_t whole(Call &c, size_t i) {
    int64_t v;
    if (!toWhole(c.top, c.at(i), &v)) badArg(c, 12, i, text(c, i));
    return v;
}

// Callers have refused negative values already. One that slipped through would become a huge
// unsigned number and come out as kMaxLength.
size_t saturate(int64_t v) { return static_cast<uint64_t>(v) > kMaxLength ? kMaxLength : static_cast<size_t>(v); }

// A length or count: a whole number >= 0.
size_t count(Call &c, size_t i, size_t dflt) {
    if (!c.has(i)) return dflt;
    int64_t v = whole(c, i);
    if (v < 0) badArg(c, 13, i, text(c, i));
    return saturate(v);
}

// A position: a whole number >= 1.
size_t position(Call &c, size_t i, size_t dflt) {
    if (!c.has(i)) return dflt;
    int64_t v = whole(c, i);
    // Since 0 is refused here, callers can subtract 1 to get a zero-based offset without wrapping
    // round.
    if (v < 1) badArg(c, 14, i, text(c, i));
    return saturate(v);
}

char padChar(Call &c, size_t i, char dflt) {
    if (!c.has(i)) return dflt;
    string_view p = text(c, i);
    // An empty string is refused as well as a longer one, so p[0] exists on the next line.
    if (p.size() != 1) badArg(c, 23, i, p);
    return p[0];
}

char upperAscii(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }
char lowerAscii(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// The first letter of an option argument, upper-cased; it must be in `valid`.
char option(Call &c, size_t i, const char *valid, char dflt) {
    if (!c.has(i)) return dflt;
    string_view o = text(c, i);
    char ch = o.empty() ? '\0' : upperAscii(o[0]);
    // The test for '\0' is needed because strchr also matches the terminator of `valid`; without
    // it an empty option would be accepted and returned as '\0', which no switch in this file has
    // a case for.
    if (ch == '\0' || !std::strchr(valid, ch))
        raiseError(c.act, 40, 28, {c.name, argNo(i), valid, std::string(o)});
    return ch;
}

// Copies the activation's NUMERIC settings into the form the number library takes. They are read
// afresh on each call, so a change of NUMERIC DIGITS takes effect at the next built-in that
// computes.
num::NumericSettings settingsOf(const Activation &a) {
    num::NumericSettings ns;
    ns.digits = a.digits;
    ns.fuzz = a.fuzz;
    ns.form = a.engineering ? num::NumForm::Engineering : num::NumForm::Scientific;
    return ns;
}

// True when |v| has at most `digits` digits.
bool fitsDigits(int64_t v, int digits) {
    static const int64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                      1000000000, 10000000000, 100000000000, 1000000000000,
                                      10000000000000, 100000000000000, 1000000000000000,
                                      10000000000000000, 100000000000000000};
    if (digits >= 18) return true;   // plain integers have at most 18 digits
    // The table is indexed by digit count: with 3 digits the limit is 1000, so 999 and -999 fit
    // and 1000 does not. The test above keeps the index at 17 or less, the last entry.
    int64_t lim = kPowers[digits < 0 ? 0 : digits];
    return v < lim && v > -lim;
}

// ================================================================ results

ObjRef str(std::string s) { return newString(std::move(s)); }
ObjRef str(string_view s) { return newString(s.data(), s.size()); }
ObjRef integer(size_t v) { return newInteger(static_cast<int64_t>(v)); }

// Argument i unchanged: the object itself when it is a plain String.
ObjRef same(Call &c, size_t i) {
    if (!c.has(i)) return B.empty;
    // Handing back the caller's own reference saves a copy. Anything that is not a plain String
    // gets a new string object made from its text, so the result of a built-in is a String in
    // either case.
    if (isPrimString(c.at(i))) return c.args[i];
    return str(text(c, i));
}

// A numeric result, with its integer cached when it is a plain integer.
ObjRef numberResult(std::string s) {
    RString *r = newString(std::move(s));
    int64_t v;
    // The state set here records the outcome of the parse in both directions: 1 together with the
    // value in ival, or 2 when the text is not a plain integer, such as 1.5.
    if (num::parsePlainInt(r->value, v)) {
        r->intState = 1;
        r->ival = v;
    } else {
        r->intState = 2;
    }
    return r;
}

// An offset at or past the end gives an empty view. This guard matters because string_view::substr
// throws when the offset lies beyond the end.
string_view tail(string_view s, size_t from) { return from < s.size() ? s.substr(from) : string_view(); }

// Appends s cut or padded on the right to exactly len characters.
void appendLeft(std::string &r, string_view s, size_t len, char pad) {
    // For "abc" and length 5, take is 3 and two pads follow; for length 2, take is 2 and no pad is
    // added. A length too big for std::string makes append throw, and run() turns that into a Rexx
    // error.
    size_t take = len < s.size() ? len : s.size();
    r.append(s.data(), take);
    r.append(len - take, pad);
}

// ================================================================ strings

ObjRef bifLength(Call &c) {
    arity(c, 1, 1);
    return integer(text(c, 0).size());
}

ObjRef bifSubstr(Call &c) {
    arity(c, 2, 4);
    string_view s = text(c, 0);
    size_t from = position(c, 1, 1) - 1;
    string_view rest = tail(s, from);
    // Without a length the result runs to the end of the string, and is empty when the start lies
    // past it. SUBSTR("abc", 2, 4) has rest "bc" and gives "bc" followed by two pads.
    size_t len = count(c, 2, rest.size());
    char pad = padChar(c, 3, ' ');
    // The shortcut comes after the pad has been read, so that a bad pad raises its error even when
    // no padding is needed. The other functions here that return same() keep this order too.
    if (from == 0 && len == s.size()) return same(c, 0);
    std::string r;
    appendLeft(r, rest, len, pad);
    return str(std::move(r));
}

ObjRef bifLeft(Call &c) {
    arity(c, 2, 3);
    string_view s = text(c, 0);
    size_t len = count(c, 1, 0);
    char pad = padChar(c, 2, ' ');
    if (len == s.size()) return same(c, 0);
    std::string r;
    appendLeft(r, s, len, pad);
    return str(std::move(r));
}

ObjRef bifRight(Call &c) {
    arity(c, 2, 3);
    string_view s = text(c, 0);
    size_t len = count(c, 1, 0);
    char pad = padChar(c, 2, ' ');
    if (len == s.size()) return same(c, 0);
    if (len < s.size()) return str(s.substr(s.size() - len));
    // The missing characters go in front: RIGHT("7", 3, "0") starts with two zeros and then
    // appends the 7. The subtraction cannot wrap, as the shorter and equal lengths have returned
    // already.
    std::string r(len - s.size(), pad);
    r.append(s.data(), s.size());
    return str(std::move(r));
}

// An odd number of characters added or cut goes to the right-hand end.
ObjRef bifCenter(Call &c) {
    arity(c, 2, 3);
    string_view s = text(c, 0);
    size_t len = count(c, 1, 0);
    char pad = padChar(c, 2, ' ');
    if (len == s.size()) return same(c, 0);
    // The division rounds down, so the left side loses the smaller share: cutting "abcde" to 2
    // starts at offset (5 - 2) / 2 = 1 and gives "bc", one character lost on the left and two on
    // the right.
    if (len < s.size()) return str(s.substr((s.size() - len) / 2, len));
    size_t add = len - s.size();
    // Padding "abc" to 6 adds 3 characters: 3 / 2 = 1 on the left, and the other 2 on the right.
    std::string r(add / 2, pad);
    r.append(s.data(), s.size());
    r.append(add - add / 2, pad);
    return str(std::move(r));
}

ObjRef bifCopies(Call &c) {
    arity(c, 2, 2);
    string_view s = text(c, 0);
    size_t times = count(c, 1, 0);
    if (times == 1) return same(c, 0);
    if (s.empty() || times == 0) return B.empty;
    // Compares by division because the product could wrap and reserve far too little. The empty
    // string has returned above, so the divisor is not zero. run() catches the exception and
    // reports error 5.1.
    if (times > kMaxLength / s.size()) throw std::length_error("COPIES");
    std::string r;
    r.reserve(s.size() * times);
    for (size_t i = 0; i < times; ++i) r.append(s.data(), s.size());
    return str(std::move(r));
}

ObjRef bifReverse(Call &c) {
    arity(c, 1, 1);
    string_view s = text(c, 0);
    if (s.size() < 2) return same(c, 0);
    return str(std::string(s.rbegin(), s.rend()));
}

ObjRef bifStrip(Call &c) {
    arity(c, 1, 3);
    string_view s = text(c, 0);
    char opt = option(c, 1, "BLT", 'B');
    char ch = padChar(c, 2, ' ');
    size_t b = 0, e = s.size();
    // Leading characters go unless the option is T, trailing ones unless it is L, so B does both.
    // When the whole string is strip characters, b runs up to e, the second loop stops at once and
    // the result is empty.
    if (opt != 'T') while (b < e && s[b] == ch) ++b;
    if (opt != 'L') while (e > b && s[e - 1] == ch) --e;
    if (b == 0 && e == s.size()) return same(c, 0);
    return str(s.substr(b, e - b));
}

// UPPER/LOWER(string [, n [, length]]): the case of characters n .. n+length-1.
template <char (*Convert)(char)>
ObjRef changeCase(Call &c) {
    arity(c, 1, 3);
    string_view s = text(c, 0);
    size_t from = position(c, 1, 1) - 1;
    size_t len = count(c, 2, kMaxLength);
    // `len` defaults to kMaxLength, so it is compared with what is left of the string before it is
    // added to `from`. With a start past the end, `end` equals `from`, the range is empty and the
    // argument comes back as it is.
    size_t end = from >= s.size() ? from : (len < s.size() - from ? from + len : s.size());
    size_t i = from;
    while (i < end && Convert(s[i]) == s[i]) ++i;
    // The scan above stops at the first character that would change. If it finds none the argument
    // is returned without a copy; otherwise the conversion below picks up from that character,
    // since those before it are already right.
    if (i >= end) return same(c, 0);
    std::string r(s);
    for (; i < end; ++i) r[i] = Convert(r[i]);
    return str(std::move(r));
}

ObjRef bifPos(Call &c) {
    arity(c, 2, 3);
    string_view needle = text(c, 0), hay = text(c, 1);
    size_t from = position(c, 2, 1) - 1;
    // An empty needle is reported as not found, although find() would match it at once. The result
    // is a position counted from 1, which leaves 0 free to mean no match.
    if (needle.empty() || from >= hay.size()) return integer(0);
    size_t p = hay.find(needle, from);
    return integer(p == string_view::npos ? 0 : p + 1);
}

// The match must lie wholly within the first `start` characters.
ObjRef bifLastpos(Call &c) {
    arity(c, 2, 3);
    string_view needle = text(c, 0), hay = text(c, 1);
    size_t start = position(c, 2, hay.size());
    if (needle.empty()) return integer(0);
    // Cutting the haystack first is what confines the whole match, not just its start.
    // LASTPOS("a", "banana", 5) searches "banan" and gives 4. substr shortens a count that exceeds
    // the string, so a large `start` is harmless.
    size_t p = hay.substr(0, start).rfind(needle);
    return integer(p == string_view::npos ? 0 : p + 1);
}

ObjRef bifInsert(Call &c) {
    arity(c, 2, 5);
    string_view add = text(c, 0), target = text(c, 1);
    size_t after = count(c, 2, 0);
    size_t len = count(c, 3, add.size());
    char pad = padChar(c, 4, ' ');
    std::string r;
    // The result is built in three pieces: the target up to the insertion point, the new text at
    // its wanted length, then the rest. INSERT("xy", "abc", 1) gives "axybc"; with 5 the target is
    // first padded to 5 characters and the rest is empty.
    appendLeft(r, target, after, pad);
    appendLeft(r, add, len, pad);
    string_view rest = tail(target, after);
    r.append(rest.data(), rest.size());
    return str(std::move(r));
}

ObjRef bifOverlay(Call &c) {
    arity(c, 2, 5);
    string_view add = text(c, 0), target = text(c, 1);
    size_t before = position(c, 2, 1) - 1;
    size_t len = count(c, 3, add.size());
    char pad = padChar(c, 4, ' ');
    std::string r;
    appendLeft(r, target, before, pad);
    appendLeft(r, add, len, pad);
    // The characters covered by the new text are skipped, counting its padded or cut length.
    // OVERLAY("XY", "abcdef", 3) keeps "ab", adds "XY" and resumes at offset 4, giving "abXYef".
    string_view rest = tail(target, before + len);
    r.append(rest.data(), rest.size());
    return str(std::move(r));
}

ObjRef bifDelstr(Call &c) {
    arity(c, 2, 3);
    string_view s = text(c, 0);
    size_t from = position(c, 1, 1) - 1;
    size_t len = count(c, 2, kMaxLength);
    if (from >= s.size() || len == 0) return same(c, 0);
    std::string r(s.substr(0, from));
    // A length that reaches the end or goes past it adds nothing here, and the comparison avoids
    // forming from + len with a huge default length. DELSTR("abcdef", 2, 3) keeps "a" and appends
    // "ef".
    if (len < s.size() - from) r.append(s.substr(from + len));
    return str(std::move(r));
}

ObjRef bifChangestr(Call &c) {
    arity(c, 3, 4);
    string_view needle = text(c, 0), hay = text(c, 1), repl = text(c, 2);
    size_t limit = count(c, 3, kMaxLength);
    // An empty needle counts as not found; find() would otherwise match it at every position and
    // the loop below would not move forward.
    size_t p = needle.empty() || limit == 0 ? string_view::npos : hay.find(needle);
    if (p == string_view::npos) return same(c, 1);
    std::string r;
    r.reserve(hay.size());
    size_t done = 0;
    for (size_t changed = 0; p != string_view::npos && changed < limit; ++changed) {
        r.append(hay.data() + done, p - done);
        r.append(repl.data(), repl.size());
        // The search goes on after the replaced text in the original string, so text that came
        // from `repl` is not searched again. CHANGESTR("a", "banana", "aa", 2) gives "baanaana":
        // two changes, then the tail from `done` is copied untouched.
        done = p + needle.size();
        p = hay.find(needle, done);
    }
    r.append(hay.data() + done, hay.size() - done);
    return str(std::move(r));
}

ObjRef bifCountstr(Call &c) {
    arity(c, 2, 2);
    string_view needle = text(c, 0), hay = text(c, 1);
    size_t found = 0;
    // Matches do not overlap, because each search starts after the previous match: "aa" is found
    // twice in "aaaaa". The empty needle is left out, as it would match without end.
    if (!needle.empty())
        for (size_t p = hay.find(needle); p != string_view::npos; p = hay.find(needle, p + needle.size())) ++found;
    return integer(found);
}

ObjRef bifAbbrev(Call &c) {
    arity(c, 2, 3);
    string_view full = text(c, 0), abbr = text(c, 1);
    // The minimum defaults to the length of the abbreviation itself, so that test then passes by
    // itself. An empty abbreviation is thus accepted unless a minimum above 0 is given;
    // ABBREV("PRINT", "PRI", 4) is false because 3 is below 4.
    size_t least = count(c, 2, abbr.size());
    bool ok = abbr.size() >= least && abbr.size() <= full.size() && full.substr(0, abbr.size()) == abbr;
    return boolObj(ok);
}

// 0 when equal, else the position of the first difference (the shorter string
// padded).
ObjRef bifCompare(Call &c) {
    arity(c, 2, 3);
    string_view a = text(c, 0), b = text(c, 1);
    char pad = padChar(c, 2, ' ');
    // Running to the longer length compares its surplus with the pad: "ab" and "ab " are equal
    // with the default blank, while "ab" and "abx" differ at position 3.
    size_t len = a.size() > b.size() ? a.size() : b.size();
    for (size_t i = 0; i < len; ++i) {
        char x = i < a.size() ? a[i] : pad, y = i < b.size() ? b[i] : pad;
        if (x != y) return integer(i + 1);
    }
    return integer(0);
}

// Without tables and pad: upper case.  Otherwise each character found in
// tablei (default all 256) becomes the one at the same place in tableo,
// which is padded with pad; the first occurrence in tablei wins.
ObjRef bifTranslate(Call &c) {
    arity(c, 1, 4);
    // Tests the argument count and not has(1), so giving the input table or the pad alone still
    // selects translation by table. In that case the output table is empty and the characters
    // concerned turn into the pad.
    if (c.n == 1) return changeCase<upperAscii>(c);
    string_view s = text(c, 0), to = text(c, 1);
    char pad = padChar(c, 3, ' ');
    unsigned char map[256];
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i);
    if (c.has(2)) {
        string_view from = text(c, 2);
        // Going backwards lets the earliest occurrence write last, which is how it wins. With
        // tables "12" and "aba", the second a first maps a to the pad, then b maps to 2, and
        // finally the first a maps to 1.
        for (size_t k = from.size(); k-- > 0;)
            map[static_cast<unsigned char>(from[k])] = static_cast<unsigned char>(k < to.size() ? to[k] : pad);
    } else {
        for (size_t k = 0; k < 256; ++k) map[k] = static_cast<unsigned char>(k < to.size() ? to[k] : pad);
    }
    std::string r(s);
    for (char &ch : r) ch = static_cast<char>(map[static_cast<unsigned char>(ch)]);
    return str(std::move(r));
}

// Position of the first character (from start) that is not in reference
// (option N) or that is in it (M); 0 when there is none.
ObjRef bifVerify(Call &c) {
    arity(c, 2, 4);
    string_view s = text(c, 0), ref = text(c, 1);
    bool match = option(c, 2, "MN", 'N') == 'M';
    size_t from = position(c, 3, 1) - 1;
    // One flag for each byte value makes the scan independent of the length of the reference.
    // Comparing the flag with `match` serves both options: M stops at a set flag, N at a clear
    // one. VERIFY("12a3", "0123456789") gives 3.
    bool in[256] = {};
    for (char ch : ref) in[static_cast<unsigned char>(ch)] = true;
    for (size_t i = from; i < s.size(); ++i)
        if (in[static_cast<unsigned char>(s[i])] == match) return integer(i + 1);
    return integer(0);
}

// ================================================================ words

size_t skipBlanks(string_view s, size_t i) {
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

size_t skipWord(string_view s, size_t i) {
    while (i < s.size() && s[i] != ' ') ++i;
    return i;
}

// Offset of word n (n >= 1), or s.size() when there are fewer words.
size_t wordStart(string_view s, size_t n) {
    // For "  ab cd" and n = 2 the scan starts at offset 2, the count drops to 1 and it moves to
    // offset 5, then drops to 0 and stops. The end of the string is tested first, so a huge n ends
    // there.
    size_t i = skipBlanks(s, 0);
    while (i < s.size() && --n > 0) i = skipBlanks(s, skipWord(s, i));
    return i;
}

ObjRef bifWord(Call &c) {
    arity(c, 2, 2);
    string_view s = text(c, 0);
    size_t i = wordStart(s, position(c, 1, 1));
    // When the word does not exist both offsets equal s.size(); substr accepts that offset and
    // gives the empty string.
    return str(s.substr(i, skipWord(s, i) - i));
}

ObjRef bifWords(Call &c) {
    arity(c, 1, 1);
    string_view s = text(c, 0);
    size_t words = 0;
    for (size_t i = skipBlanks(s, 0); i < s.size(); i = skipBlanks(s, skipWord(s, i))) ++words;
    return integer(words);
}

ObjRef bifWordindex(Call &c) {
    arity(c, 2, 2);
    string_view s = text(c, 0);
    size_t i = wordStart(s, position(c, 1, 1));
    return integer(i < s.size() ? i + 1 : 0);
}

ObjRef bifWordlength(Call &c) {
    arity(c, 2, 2);
    string_view s = text(c, 0);
    size_t i = wordStart(s, position(c, 1, 1));
    return integer(skipWord(s, i) - i);
}

// From word n for `length` words, without leading or trailing blanks.
ObjRef bifSubword(Call &c) {
    arity(c, 2, 3);
    string_view s = text(c, 0);
    size_t i = wordStart(s, position(c, 1, 1));
    size_t len = count(c, 2, kMaxLength);
    size_t e = i;
    // Blanks are skipped before each word here, so `e` normally rests at the end of a word. If the
    // string runs out of words while blanks remain, `e` lands past those blanks, and the loop
    // below takes them off again.
    for (size_t k = 0; k < len && e < s.size(); ++k) e = skipWord(s, skipBlanks(s, e));
    while (e > i && s[e - 1] == ' ') --e;
    return str(s.substr(i, e - i));
}

// Deletes words n .. n+length-1 with the blanks that follow them, keeping
// those before word n.
ObjRef bifDelword(Call &c) {
    arity(c, 2, 3);
    string_view s = text(c, 0);
    size_t i = wordStart(s, position(c, 1, 1));
    size_t len = count(c, 2, kMaxLength);
    if (i >= s.size() || len == 0) return same(c, 0);
    size_t e = i;
    // The order is the reverse of the one in SUBWORD, so `e` ends at the start of the next word
    // that stays. Deleting word 2 from "a b  c" keeps "a " and appends "c", giving "a c".
    for (size_t k = 0; k < len && e < s.size(); ++k) e = skipBlanks(s, skipWord(s, e));
    std::string r(s.substr(0, i));
    r.append(s.data() + e, s.size() - e);
    return str(std::move(r));
}

// The words of s joined by `n` pad characters.
ObjRef bifSpace(Call &c) {
    arity(c, 1, 3);
    string_view s = text(c, 0);
    size_t gap = count(c, 1, 1);
    char pad = padChar(c, 2, ' ');
    std::string r;
    r.reserve(s.size());
    for (size_t i = skipBlanks(s, 0); i < s.size();) {
        size_t e = skipWord(s, i);
        // A word has at least one character, so an empty result means that no word has been
        // written yet and no separator is due. A gap of 0 runs the words together.
        if (!r.empty()) r.append(gap, pad);
        r.append(s.data() + i, e - i);
        i = skipBlanks(s, e);
    }
    return str(std::move(r));
}

// Whether the words of `phrase` from offset p match those of s from q.
bool wordsMatch(string_view phrase, size_t p, string_view s, size_t q) {
    // Both offsets must be at the start of a word on entry. The words are compared in pairs and
    // the blanks skipped separately on each side, so "b c" matches "b   c". The phrase running out
    // first means success, the string running out first means failure.
    for (;;) {
        size_t pe = skipWord(phrase, p), qe = skipWord(s, q);
        if (pe - p != qe - q || phrase.compare(p, pe - p, s.substr(q, qe - q)) != 0) return false;
        p = skipBlanks(phrase, pe);
        q = skipBlanks(s, qe);
        if (p >= phrase.size()) return true;
        if (q >= s.size()) return false;
    }
}

ObjRef bifWordpos(Call &c) {
    arity(c, 2, 3);
    string_view phrase = text(c, 0), s = text(c, 1);
    size_t number = position(c, 2, 1);
    size_t p = skipBlanks(phrase, 0);
    if (p >= phrase.size()) return integer(0);
    // `number` and `q` must advance together: one is the word number that is returned, the other
    // the offset of that word. For "b c" in "a b  c b c" from word 3, word 3 fails and word 4
    // matches, so the result is 4.
    for (size_t q = wordStart(s, number); q < s.size(); q = skipBlanks(s, skipWord(s, q)), ++number)
        if (wordsMatch(phrase, p, s, q)) return integer(number);
    return integer(0);
}

// ================================================================ DATATYPE

int hexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// The number of digits in a hex (or binary) string whose blanks only
// separate groups; every group but the first has a whole number of bytes (or
// nibbles).  No leading or trailing blank.  -1 when the string is not valid.
std::ptrdiff_t groupedDigits(string_view s, bool binary) {
    if (s.empty()) return 0;
    if (s.front() == ' ' || s.back() == ' ') return -1;
    const size_t unit = binary ? 4 : 2;
    size_t total = 0, run = 0;
    bool first = true;
    for (char ch : s) {
        if (ch == ' ') {
            if (run) {
                // The first group is exempt, because it may be short: "1 23" is valid with 3
                // digits, while "12 3" is not. A run of several blanks is harmless, since `run` is
                // 0 from the second one on.
                if (!first && run % unit) return -1;
                first = false;
                run = 0;
            }
            continue;
        }
        if (binary ? (ch != '0' && ch != '1') : hexValue(ch) < 0) return -1;
        ++run;
        ++total;
    }
    // The last group has no blank after it, so it is checked here. Without any blank `first` is
    // still true and an odd count such as "123" passes.
    if (!first && run % unit) return -1;
    return static_cast<std::ptrdiff_t>(total);
}

bool isLower(char ch) { return ch >= 'a' && ch <= 'z'; }
bool isUpper(char ch) { return ch >= 'A' && ch <= 'Z'; }
bool isLetter(char ch) { return isLower(ch) || isUpper(ch); }
bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool isAlnum(char ch) { return isLetter(ch) || isDigit(ch); }
bool isSymbolChar(char ch) { return isAlnum(ch) || ch == '.' || ch == '!' || ch == '?' || ch == '_'; }

template <bool (*Pred)(char)>
bool allOf(string_view s) {
    // An empty string has no character that could fail the test, so it must be refused by itself.
    // DATATYPE thus answers 0 for it with A, L, M, S and U, whereas groupedDigits accepts it for B
    // and X.
    if (s.empty()) return false;
    for (char ch : s)
        if (!Pred(ch)) return false;
    return true;
}

// A number that is whole at the caller's DIGITS, written without exponent.
bool isWholeNumber(Call &c, size_t i) {
    int64_t v;
    // Most values are settled by this integer test. The text route below is for whole numbers that
    // toWhole turns down: the number is normalized at the current DIGITS and passes when it has no
    // exponent and nothing but zeros after the point.
    if (toWhole(c.top, c.at(i), &v)) return true;
    std::string out;
    if (num::normalize(text(c, i), settingsOf(c.top), out) != num::NumError::None) return false;
    if (out.find_first_of("Ee") != std::string::npos) return false;
    size_t dot = out.find('.');
    return dot == std::string::npos || out.find_first_not_of('0', dot + 1) == std::string::npos;
}

ObjRef bifDatatype(Call &c) {
    arity(c, 1, 2);
    string_view s = text(c, 0);
    if (!c.has(1)) return str(string_view(num::isNumber(s) ? "NUM" : "CHAR"));
    bool r = false;
    switch (option(c, 1, "ABLMNSUWX", 'N')) {
    case 'A': r = allOf<isAlnum>(s); break;
    case 'B': r = groupedDigits(s, true) >= 0; break;
    case 'L': r = allOf<isLower>(s); break;
    case 'M': r = allOf<isLetter>(s); break;
    case 'N': r = num::isNumber(s); break;
    case 'S': r = allOf<isSymbolChar>(s); break;
    case 'U': r = allOf<isUpper>(s); break;
    case 'W': r = isWholeNumber(c, 0); break;
    case 'X': r = groupedDigits(s, false) >= 0; break;
    }
    return boolObj(r);
}

// ================================================================ numbers

[[noreturn]] void numError(Call &c, num::NumError e, size_t i) {
    // The cases have no break and rely on raiseError not returning. Whatever is neither overflow
    // nor underflow is reported as 40.11 with the text of argument i, so callers must pass the
    // index of the argument at fault.
    switch (e) {
    case num::NumError::Overflow: raiseError(c.act, 42, 1);
    case num::NumError::Underflow: raiseError(c.act, 42, 2);
    default: badArg(c, 11, i, text(c, i));
    }
}

// Argument i as a plain integer within DIGITS (the integer fast path).
bool smallInt(Call &c, size_t i, int64_t *v) {
    // The DIGITS test is what makes the fast path agree with the slow one: under NUMERIC DIGITS 3
    // the value 1234 has to be rounded, so it is sent to the number library. The argument must be
    // present.
    return plainInt(c.at(i), v) && fitsDigits(*v, c.top.digits);
}

ObjRef bifAbs(Call &c) {
    arity(c, 1, 1);
    int64_t v;
    // Plain integers have at most 18 digits, so the negation cannot overflow. Everything else,
    // fractions and longer numbers included, takes the text route.
    if (smallInt(c, 0, &v)) return newInteger(v < 0 ? -v : v);
    std::string out;
    num::NumError e = num::abs(text(c, 0), settingsOf(c.top), out);
    if (e != num::NumError::None) numError(c, e, 0);
    return numberResult(std::move(out));
}

ObjRef bifSign(Call &c) {
    arity(c, 1, 1);
    int64_t v;
    if (smallInt(c, 0, &v)) return newInteger(v < 0 ? -1 : v > 0);
    int r;
    num::NumError e = num::sign(text(c, 0), r);
    if (e != num::NumError::None) numError(c, e, 0);
    return newInteger(r);
}

template <bool Max>
ObjRef extreme(Call &c) {
    arity(c, 1, std::numeric_limits<size_t>::max());
    // arity() has checked only the first argument here, so gaps among the others are caught by
    // this loop; the code below uses each argument without a test.
    for (size_t i = 1; i < c.n; ++i)
        if (!c.args[i]) raiseError(c.act, 40, 5, {c.name, argNo(i)});
    int64_t best, v;
    bool small = smallInt(c, 0, &best);
    // The fast path holds only if each argument is a small integer. At the first one that is not,
    // the partial result is dropped and the comparison starts again on the texts of all the
    // arguments.
    for (size_t i = 1; small && i < c.n; ++i) {
        small = smallInt(c, i, &v);
        if (small && (Max ? v > best : v < best)) best = v;
    }
    if (small) return newInteger(best);
    std::vector<string_view> values(c.n);
    for (size_t i = 0; i < c.n; ++i) values[i] = text(c, i);
    std::string out;
    // Set by the library to the index of the argument it could not use, so that the error names
    // that argument rather than the first.
    size_t bad = 0;
    num::NumericSettings ns = settingsOf(c.top);
    num::NumError e = Max ? num::maxOf(values.data(), c.n, ns, out, bad) : num::minOf(values.data(), c.n, ns, out, bad);
    if (e != num::NumError::None) numError(c, e, bad);
    return numberResult(std::move(out));
}

// The number library takes int counts, so larger values are held at the largest int. A plain cast
// could turn them negative, and bifFormat uses -1 to mean that an option was omitted.
int intArg(size_t v) { return v > static_cast<size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : static_cast<int>(v); }

ObjRef bifTrunc(Call &c) {
    arity(c, 1, 2);
    size_t places = count(c, 1, 0);
    int64_t v;
    // With no decimals wanted, a small integer is its own result. The text route is still needed
    // for TRUNC(5, 2), which has decimals to add.
    if (places == 0 && smallInt(c, 0, &v)) return newInteger(v);
    std::string out;
    num::NumError e = num::trunc(text(c, 0), intArg(places), c.top.digits, out);
    if (e != num::NumError::None) numError(c, e, 0);
    return numberResult(std::move(out));
}

ObjRef bifFormat(Call &c) {
    arity(c, 1, 5);
    int opts[4];
    // -1 stands for an omitted option, which has to differ from an explicit 0. opts[0] to opts[3]
    // are arguments 2 to 5, which is why the errors below name argument 2 for the places before
    // the point and 4 for the exponent.
    for (size_t i = 0; i < 4; ++i) opts[i] = c.has(i + 1) ? intArg(count(c, i + 1, 0)) : -1;
    std::string out;
    num::NumError e = num::format(text(c, 0), opts[0], opts[1], opts[2], opts[3], settingsOf(c.top), out);
    switch (e) {
    case num::NumError::None: return numberResult(std::move(out));
    case num::NumError::BeforeTooSmall: raiseError(c.act, 40, 38, {c.name, "2", std::string(text(c, 0))});
    case num::NumError::ExponentTooSmall: raiseError(c.act, 40, 38, {c.name, "4", std::string(text(c, 0))});
    default: numError(c, e, 0);
    }
}

// ================================================================ conversions

const char kHexDigits[] = "0123456789ABCDEF";

ObjRef bifC2x(Call &c) {
    arity(c, 1, 1);
    string_view s = text(c, 0);
    // Each byte becomes two digits, the high half first: the letter a, byte 61 in hex, gives "61".
    // The size is known in advance, so the digits are stored by index.
    std::string r(s.size() * 2, '0');
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        r[2 * i] = kHexDigits[b >> 4];
        r[2 * i + 1] = kHexDigits[b & 15];
    }
    return str(std::move(r));
}

// Digit count of a hex/binary argument; raises 40.25/40.24 when invalid.
size_t checkedDigits(Call &c, size_t i, bool binary) {
    string_view s = text(c, i);
    std::ptrdiff_t nd = groupedDigits(s, binary);
    if (nd < 0) badArg(c, binary ? 24 : 25, i, s);
    return static_cast<size_t>(nd);
}

// The values (0..15) of the hex digits of s, blanks skipped.
std::string nibblesOf(string_view s) {
    // The result holds numeric values in its bytes, not printable digits, as decimalOf and
    // negateDigits expect. The text must have passed checkedDigits before, because hexValue gives
    // -1 for a character that is not a digit.
    std::string r;
    r.reserve(s.size());
    for (char ch : s)
        if (ch != ' ') r.push_back(static_cast<char>(hexValue(ch)));
    return r;
}

ObjRef bifX2c(Call &c) {
    arity(c, 1, 1);
    size_t nd = checkedDigits(c, 0, false);
    std::string r;
    r.reserve((nd + 1) / 2);
    bool high = nd % 2 == 0;   // an odd count: the first digit is a low nibble
    int acc = 0;
    for (char ch : text(c, 0)) {
        if (ch == ' ') continue;
        if (high) {
            acc = hexValue(ch) << 4;
        } else {
            // With an odd count the first digit arrives here while `acc` is still 0, so it forms a
            // byte of its own: "123" gives the bytes 01 and 23.
            r.push_back(static_cast<char>(acc | hexValue(ch)));
            acc = 0;
        }
        high = !high;
    }
    return str(std::move(r));
}

ObjRef bifX2b(Call &c) {
    arity(c, 1, 1);
    size_t nd = checkedDigits(c, 0, false);
    std::string r;
    r.reserve(nd * 4);
    for (char ch : text(c, 0)) {
        if (ch == ' ') continue;
        int v = hexValue(ch);
        for (int bit = 3; bit >= 0; --bit) r.push_back(static_cast<char>('0' + ((v >> bit) & 1)));
    }
    return str(std::move(r));
}

// Digits are grouped in fours from the right; the first nibble may be short.
ObjRef bifB2x(Call &c) {
    arity(c, 1, 1);
    size_t nd = checkedDigits(c, 0, true);
    std::string r;
    r.reserve((nd + 3) / 4);
    // Only the first nibble can be short, and it takes the remainder: "10110" has 5 digits, so
    // `want` is 1 and the first digit gives 1, then the next four give 6, for the result "16".
    size_t want = nd % 4 ? nd % 4 : 4, have = 0;
    int acc = 0;
    for (char ch : text(c, 0)) {
        if (ch == ' ') continue;
        acc = acc << 1 | (ch - '0');
        if (++have == want) {
            r.push_back(kHexDigits[acc]);
            acc = 0;
            have = 0;
            want = 4;
        }
    }
    return str(std::move(r));
}

// Decimal text of the unsigned number whose digits d[0..n) (each below
// `base`, 16 or 256) run from the most significant.
std::string decimalOf(const unsigned char *d, size_t n, unsigned base) {
    const unsigned bits = base == 256 ? 8 : 4;
    while (n && !*d) ++d, --n;
    // Once leading zeros are gone, a value of up to 63 bits is computed directly. No digits at
    // all, whether from an empty string or from zeros, gives "0" here, so the code below has a
    // non-zero first digit to work with.
    if (n * bits <= 63) {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = v * base + d[i];
        return std::to_string(v);
    }
    constexpr uint32_t kLimb = 1000000000;   // little-endian limbs of 9 decimal digits
    std::vector<uint32_t> limbs;
    for (size_t i = 0; i < n; ++i) {
        // Each step multiplies the whole number by the base and adds the next digit, which enters
        // as the first carry. A limb is below 10**9 and the base at most 256, so the product and
        // carry fit easily in 64 bits.
        uint64_t carry = d[i];
        for (uint32_t &l : limbs) {
            uint64_t x = static_cast<uint64_t>(l) * base + carry;
            l = static_cast<uint32_t>(x % kLimb);
            carry = x / kLimb;
        }
        for (; carry; carry /= kLimb) limbs.push_back(static_cast<uint32_t>(carry % kLimb));
    }
    // The first digit is not zero, so at least one limb exists. The top limb is written without
    // padding and the lower ones with 9 digits each: limbs 5 and 1, lowest first, give
    // "1000000005".
    std::string r = std::to_string(limbs.back());
    for (size_t i = limbs.size() - 1; i-- > 0;) {
        std::string part = std::to_string(limbs[i]);
        r.append(9 - part.size(), '0');
        r += part;
    }
    return r;
}

// Two's complement of the digits in place: d = base**n - d (mod base**n).
void negateDigits(std::string &d, unsigned base) {
    // Inverts each digit, then adds 1 from the right until a digit does not wrap. In base 16 the
    // digits 0 1 become 15 14 and then 15 15, that is 256 - 1 = 255. The bytes must be digit
    // values, not characters.
    for (char &ch : d) ch = static_cast<char>(base - 1 - static_cast<unsigned char>(ch));
    for (size_t i = d.size(); i-- > 0;) {
        unsigned v = static_cast<unsigned char>(d[i]) + 1u;
        d[i] = static_cast<char>(v % base);
        if (v < base) break;
    }
}

// Signed or unsigned value of digits (base 16 or 256) as a Rexx number that
// must fit DIGITS.
ObjRef wholeOfDigits(Call &c, string_view d, bool isSigned, unsigned base) {
    // The sign is the top bit of the first digit, 8 or more in base 16 and 128 or more in base
    // 256. The byte FF as a signed value is negated to 1 and written "-1"; 80 negates to itself
    // and gives "-128".
    bool negative = isSigned && !d.empty() && static_cast<unsigned char>(d[0]) >= base / 2;
    std::string r;
    if (negative) {
        std::string mag(d);
        negateDigits(mag, base);
        r = "-" + decimalOf(reinterpret_cast<const unsigned char *>(mag.data()), mag.size(), base);
    } else {
        r = decimalOf(reinterpret_cast<const unsigned char *>(d.data()), d.size(), base);
    }
    // Subtracting `negative` leaves the minus sign out of the count, so -999 fits NUMERIC DIGITS 3
    // just as 999 does.
    if (r.size() - negative > static_cast<size_t>(c.top.digits)) badArg(c, 35, 0, text(c, 0));
    return numberResult(std::move(r));
}

// C2D(string [, n]): unsigned, or the rightmost n characters (padded with
// '00'x) as a signed number.
ObjRef bifC2d(Call &c) {
    arity(c, 1, 2);
    string_view s = text(c, 0);
    if (!c.has(1)) return wholeOfDigits(c, s, false, 256);
    size_t width = count(c, 1, 0);
    // Padding with zero bytes would clear the sign bit, so the unsigned value is already the
    // answer and no padded copy is needed. C2D of the byte FF is 255 with length 2 but -1 with
    // length 1. A length of 0 gives 0.
    if (width > s.size()) return wholeOfDigits(c, s, false, 256);
    return wholeOfDigits(c, s.substr(s.size() - width), true, 256);
}

ObjRef bifX2d(Call &c) {
    arity(c, 1, 2);
    // Called for its check alone: it raises 40.25 on bad text before nibblesOf, which does not
    // check, converts the digits.
    checkedDigits(c, 0, false);
    std::string d = nibblesOf(text(c, 0));
    if (!c.has(1)) return wholeOfDigits(c, d, false, 16);
    size_t width = count(c, 1, 0);
    if (width > d.size()) return wholeOfDigits(c, d, false, 16);
    // The view refers to the local string `d`, which lives until the return. For X2D("F80", 2) the
    // rightmost digits are 8 and 0, the sign bit is set and the result is -128.
    return wholeOfDigits(c, string_view(d).substr(d.size() - width), true, 16);
}

std::string hexOfUnsigned(uint64_t v) {
    char buf[16];
    char *p = buf + sizeof buf;
    // Testing after the digit is written makes 0 come out as "0" rather than as nothing. Sixteen
    // places hold any 64-bit value, and the digits are filled in from the end of the buffer.
    do {
        *--p = kHexDigits[v & 15];
        v >>= 4;
    } while (v);
    return std::string(p, buf + sizeof buf);
}

// Upper-case hex digits of a decimal magnitude ("0" for zero).
std::string hexOfDecimal(string_view dec) {
    size_t i = 0;
    while (i + 1 < dec.size() && dec[i] == '0') ++i;
    dec = dec.substr(i);
    // Eighteen decimal digits fit in 64 bits, so most numbers skip the long arithmetic. The loop
    // above leaves the last digit even if it is zero, which keeps zero as "0".
    if (dec.size() <= 18) {
        uint64_t v = 0;
        for (char ch : dec) v = v * 10 + static_cast<unsigned>(ch - '0');
        return hexOfUnsigned(v);
    }
    std::vector<uint32_t> limbs;   // little-endian, base 2**32
    for (char ch : dec) {
        uint64_t carry = static_cast<unsigned>(ch - '0');
        for (uint32_t &l : limbs) {
            uint64_t x = static_cast<uint64_t>(l) * 10 + carry;
            // The cast keeps the low 32 bits of the product and the shift passes the rest on to
            // the next limb. A carry left at the end opens a new limb.
            l = static_cast<uint32_t>(x);
            carry = x >> 32;
        }
        if (carry) limbs.push_back(static_cast<uint32_t>(carry));
    }
    std::string r;   // least significant digit first
    // Limbs and the digits inside them are both taken from the low end, so the text comes out
    // backwards. Zeros from the unused part of the top limb are then at its end, where they are
    // dropped before the reversal.
    for (uint32_t l : limbs)
        for (int nib = 0; nib < 8; ++nib) r.push_back(kHexDigits[(l >> (4 * nib)) & 15]);
    while (r.size() > 1 && r.back() == '0') r.pop_back();
    return std::string(r.rbegin(), r.rend());
}

// Argument i as a whole number at DIGITS: *negative and the hex digits of
// its magnitude.  Raises 40.12 when it is not one.
std::string wholeHex(Call &c, size_t i, bool *negative) {
    int64_t v;
    if (toWhole(c.top, c.at(i), &v)) {
        *negative = v < 0;
        // The negation is done on the unsigned value, because negating the smallest int64_t as a
        // signed number would overflow.
        return hexOfUnsigned(v < 0 ? -static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
    }
    std::string out;
    if (num::normalize(text(c, i), settingsOf(c.top), out) != num::NumError::None ||
        out.find_first_of("Ee") != std::string::npos)
        badArg(c, 12, i, text(c, i));
    size_t dot = out.find('.');
    if (dot != std::string::npos && out.find_first_not_of('0', dot + 1) != std::string::npos)
        badArg(c, 12, i, text(c, i));
    *negative = out[0] == '-';
    string_view mag(out);
    // Takes the digits between an optional minus and the point: for "-12.0" the point is at 3 and
    // one sign is skipped, so 2 characters, "12", remain. The fraction can be dropped as it was
    // found to be all zeros.
    mag = mag.substr(*negative, (dot == std::string::npos ? out.size() : dot) - *negative);
    std::string hex = hexOfDecimal(mag);
    // Keeps zero from counting as negative, since D2X without a length refuses negative numbers.
    if (hex == "0") *negative = false;
    return hex;
}

// The hex digits of D2X(number [, length]) (D2C: perUnit 2, length in
// characters): with a length, the rightmost digits of the two's complement.
std::string d2xDigits(Call &c, size_t perUnit) {
    bool negative;
    std::string hex = wholeHex(c, 0, &negative);
    if (!c.has(1)) {
        // Without a length there is no width in which to form the two's complement, so a negative
        // number cannot be written.
        if (negative) badArg(c, 13, 0, text(c, 0));
        return hex;
    }
    size_t len = count(c, 1, 0);
    // Tested by division before the multiplication below, which could wrap otherwise. The
    // exception ends up in run() like the one from COPIES.
    if (len > kMaxLength / perUnit) throw std::length_error("D2X");
    len *= perUnit;
    // Cutting or filling to the final width before the negation is valid because negateDigits
    // works modulo 16**len. D2X(-1, 2) takes "1" to "01" and then to "FF"; D2X(255, 1) keeps the
    // last "F".
    if (hex.size() >= len) hex.erase(0, hex.size() - len);
    else hex.insert(0, len - hex.size(), '0');
    if (negative) {
        // negateDigits wants values from 0 to 15, so the characters are converted for it and back
        // again afterwards.
        for (char &ch : hex) ch = static_cast<char>(hexValue(ch));
        negateDigits(hex, 16);
        for (char &ch : hex) ch = kHexDigits[static_cast<unsigned char>(ch)];
    }
    return hex;
}

ObjRef bifD2x(Call &c) {
    arity(c, 1, 2);
    return str(d2xDigits(c, 1));
}

ObjRef bifD2c(Call &c) {
    arity(c, 1, 2);
    std::string hex = d2xDigits(c, 2);
    // An odd count arises only without a length, as d2xDigits has doubled a given one. The zero in
    // front completes the first byte: 15 gives "F", then "0F", one character.
    if (hex.size() % 2) hex.insert(0, 1, '0');
    std::string r(hex.size() / 2, '\0');
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<char>(hexValue(hex[2 * i]) << 4 | hexValue(hex[2 * i + 1]));
    return str(std::move(r));
}

// BITAND/BITOR/BITXOR: the shorter string is extended with pad, or, without
// one, the rest of the longer string is kept as it is.
template <int Kind>
ObjRef bitwise(Call &c) {
    arity(c, 1, 3);
    string_view a = text(c, 0), b = text(c, 1);
    bool padded = c.has(2);
    char pad = padChar(c, 2, ' ');
    // After the swap `a` is the longer string, which the copy and the loop depend on. Swapping
    // does not alter the result, since all three operations give the same value in either order.
    if (a.size() < b.size()) std::swap(a, b);
    std::string r(a);
    // Without a pad the loop ends with the shorter string, and the surplus of the longer one stays
    // as copied. With a pad it covers the full length, and positions beyond `b` are combined with
    // the pad.
    size_t len = padded ? a.size() : b.size();
    for (size_t i = 0; i < len; ++i) {
        unsigned char x = static_cast<unsigned char>(r[i]);
        unsigned char y = static_cast<unsigned char>(i < b.size() ? b[i] : pad);
        r[i] = static_cast<char>(Kind == 0 ? x & y : Kind == 1 ? x | y : x ^ y);
    }
    return str(std::move(r));
}

ObjRef bifXrange(Call &c) {
    arity(c, 0, 2);
    unsigned char from = static_cast<unsigned char>(padChar(c, 0, '\0'));
    unsigned char to = static_cast<unsigned char>(padChar(c, 1, '\xff'));
    std::string r;
    r.reserve(256);
    for (unsigned char ch = from;; ++ch) {   // wraps round past 'FF'x
        // The character is added before the test, so equal bounds give one character, and the loop
        // ends after at most 256. From FE to 01 the result is FE, FF, 00, 01.
        r.push_back(static_cast<char>(ch));
        if (ch == to) break;
    }
    return str(std::move(r));
}

// ================================================================ TIME and DATE

const char *const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                               "August", "September", "October", "November", "December"};
const char *const kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

[[noreturn]] void badFormat(Call &c, char format) {
    raiseError(c.act, 40, 19, {c.name, std::string(text(c, 1)), std::string(1, format)});
}

struct LocalNow {
    std::tm tm;
    long usec;
};

// Seconds and microseconds come from one reading of the clock, so the fields belong to the same
// instant. localtime_r writes into the caller's structure and not into shared storage.
LocalNow localNow() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    LocalNow n;
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &n.tm);
    n.usec = static_cast<long>(tv.tv_usec);
    return n;
}

// Reads exactly `width` digits (any number up to `width` when `exact` is
// false, at least one) at s[*i]; false when there are none.
bool readDigits(string_view s, size_t *i, size_t width, bool exact, int64_t *out) {
    size_t start = *i;
    int64_t v = 0;
    while (*i < s.size() && *i - start < width && isDigit(s[*i])) v = v * 10 + (s[(*i)++] - '0');
    *out = v;
    // The position has moved past the digits read even when this is false, so callers give up at
    // the first failure instead of trying another form from there.
    return *i > start && (!exact || *i - start == width);
}

bool readChar(string_view s, size_t *i, char ch) {
    if (*i >= s.size() || s[*i] != ch) return false;
    ++*i;
    return true;
}

// A whole number of at most 9 digits and nothing else.
bool readNumber(string_view s, int64_t *out) {
    size_t i = 0;
    // The limit of 9 digits keeps the later products, such as hours times 3600, well inside 64
    // bits before their range is checked.
    return readDigits(s, &i, 9, false, out) && i == s.size();
}

// ---- TIME

// Seconds since midnight and microseconds.
struct TimeOfDay {
    int64_t secs;
    long usec;
};

bool parseTime(string_view s, char format, TimeOfDay *t) {
    size_t i = 0;
    int64_t h, m, sec = 0, frac = 0;
    t->usec = 0;
    switch (format) {
    case 'H': if (!readNumber(s, &h) || h > 23) return false; t->secs = h * 3600; return true;
    case 'M': if (!readNumber(s, &m) || m > 1439) return false; t->secs = m * 60; return true;
    case 'S': if (!readNumber(s, &sec) || sec > 86399) return false; t->secs = sec; return true;
    case 'C': {
        if (!readDigits(s, &i, 2, false, &h) || !readChar(s, &i, ':') || !readDigits(s, &i, 2, true, &m)) return false;
        // Taking everything that is left means that trailing text fails the comparison, so this
        // format needs no separate test for the end. The suffix must be lower case.
        string_view half = tail(s, i);
        if (h < 1 || h > 12 || m > 59 || (half != "am" && half != "pm")) return false;
        // The remainder turns 12 into 0, so "12:05am" is 300 seconds and noon is 43200. "1:30pm"
        // is (1 + 12) * 3600 + 30 * 60 = 48600.
        t->secs = ((h % 12) + (half == "pm" ? 12 : 0)) * 3600 + m * 60;
        return true;
    }
    default: {   // N and L
        if (!readDigits(s, &i, 2, true, &h) || !readChar(s, &i, ':') || !readDigits(s, &i, 2, true, &m) ||
            !readChar(s, &i, ':') || !readDigits(s, &i, 2, true, &sec))
            return false;
        if (format == 'L') {
            size_t f = i + 1;
            if (!readChar(s, &i, '.') || !readDigits(s, &i, 6, false, &frac)) return false;
            // `i - f` is the number of fraction digits read. Each missing one multiplies by 10 to
            // bring the value to microseconds: ".5" reads 5 with one digit and becomes 500000.
            for (size_t k = i - f; k < 6; ++k) frac *= 10;
        }
        if (i != s.size() || h > 23 || m > 59 || sec > 59) return false;
        t->secs = h * 3600 + m * 60 + sec;
        t->usec = static_cast<long>(frac);
        return true;
    }
    }
}

// The elapsed-time clock of TIME('E')/TIME('R'): one per instance, so that
// the threads of a program read the same clock.
ObjRef elapsed(Activity &act, bool reset) {
    timespec now;
    // The monotonic clock does not jump when the system time is set, which an interval needs. Its
    // epoch is arbitrary, so the value has meaning only as a difference from elapsedStartUs.
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t nowUs = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    Instance *in = act.instance;
    // The first call, with either option, starts the clock and returns 0. Later calls give the
    // time since the start, and for R the start moves to now after the difference has been taken.
    if (!in->elapsedStarted) {
        in->elapsedStarted = true;
        in->elapsedStartUs = nowUs;
        return newInteger(0);
    }
    int64_t us = nowUs - in->elapsedStartUs;
    if (reset) in->elapsedStartUs = nowUs;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000));
    return str(string_view(buf));
}

// TIME([option [, time, format]]): the time now, or `time` converted.
ObjRef bifTime(Call &c) {
    arity(c, 0, 3);
    char out = option(c, 0, "CEHLMNRS", 'N');
    // Giving only a format counts as a conversion too, so that the missing time is reported as
    // argument 2 instead of today's time being returned.
    bool convert = c.has(1) || c.has(2);
    if (out == 'E' || out == 'R') {
        if (convert) raiseError(c.act, 40, 29, {c.name, std::string(1, out)});
        return elapsed(c.act, out == 'R');
    }
    TimeOfDay t;
    if (convert) {
        if (!c.has(1)) raiseError(c.act, 40, 5, {c.name, "2"});
        char in = option(c, 2, "CHLMNS", 'N');
        if (!parseTime(text(c, 1), in, &t)) badFormat(c, in);
    } else {
        LocalNow now = localNow();
        t.secs = now.tm.tm_hour * 3600 + now.tm.tm_min * 60 + now.tm.tm_sec;
        t.usec = now.usec;
    }
    int h = static_cast<int>(t.secs / 3600), m = static_cast<int>(t.secs / 60 % 60), s = static_cast<int>(t.secs % 60);
    char buf[32];
    switch (out) {
    case 'H': return newInteger(h);
    case 'M': return newInteger(t.secs / 60);
    case 'S': return newInteger(t.secs);
    // Hours 0 and 12 both have remainder 0 and are shown as 12: five past midnight is "12:05am"
    // and five past noon "12:05pm".
    case 'C': std::snprintf(buf, sizeof buf, "%d:%02d%s", h % 12 ? h % 12 : 12, m, h < 12 ? "am" : "pm"); break;
    case 'L': std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%06ld", h, m, s, t.usec); break;
    default: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s); break;
    }
    return str(string_view(buf));
}

// ---- DATE

struct Ymd {
    int64_t y, m, d;
};

// Days since 1 January 0001 in the proleptic Gregorian calendar (a Monday).
int64_t baseDays(const Ymd &date) {
    // Years are counted from 1 March, so January and February belong to the year before and the
    // leap day comes last. The months then follow a regular pattern, which (153 * m + 2) / 5 turns
    // into the days before each: 0, 31, 61 and so on.
    int64_t y = date.y - (date.m <= 2);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (date.m + (date.m > 2 ? -3 : 9)) + 2) / 5 + date.d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 306 is the distance from 1 March of year 0 to 1
    // January of year 1. For that January day, doe is 306 and the result is 0.
    return era * 146097 + doe - 306;
}

// The inverse of baseDays, working back through era, year of era, day of year and shifted month.
// For 0, doe is 306, yoe 0 and mp 10, which gives day 1, month 1 and, with the January correction,
// year 1.
Ymd fromBaseDays(int64_t days) {
    int64_t z = days + 306;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    Ymd r;
    r.d = doy - (153 * mp + 2) / 5 + 1;
    r.m = mp < 10 ? mp + 3 : mp - 9;
    r.y = yoe + era * 400 + (r.m <= 2);
    return r;
}

bool leapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be from 1 to 12, as it indexes the table. validDate ensures this by testing the
// month before it calls this function.
int64_t daysInMonth(int64_t y, int64_t m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

bool validDate(const Ymd &d) {
    return d.y >= 1 && d.y <= 9999 && d.m >= 1 && d.m <= 12 && d.d >= 1 && d.d <= daysInMonth(d.y, d.m);
}

// A two-digit year is taken within 50 years before or 49 after this year.
int64_t windowYear(int64_t yy, int64_t thisYear) {
    int64_t y = thisYear / 100 * 100 + yy;
    // In 2024, the value 73 gives 2073, which is just allowed, and 74 gives 2074, which is moved
    // back to 1974. In 2080, the value 10 first gives 2010, too far back, and becomes 2110.
    if (y > thisYear + 49) y -= 100;
    else if (y <= thisYear - 50) y += 100;
    return y;
}

// Reads dd/dd/dd into three numbers.
bool readSlashed(string_view s, int64_t *a, int64_t *b, int64_t *c) {
    size_t i = 0;
    return readDigits(s, &i, 2, true, a) && readChar(s, &i, '/') && readDigits(s, &i, 2, true, b) &&
           readChar(s, &i, '/') && readDigits(s, &i, 2, true, c) && i == s.size();
}

// Each format fills *d and ends in validDate, except B and D, which return early because their day
// number has been checked against its range. `thisYear` supplies the year for D and the century
// for two-digit years.
bool parseDate(string_view s, char format, int64_t thisYear, Ymd *d) {
    int64_t a, b, c;
    switch (format) {
    case 'B':
        if (!readNumber(s, &a) || a > baseDays({9999, 12, 31})) return false;
        *d = fromBaseDays(a);
        return true;
    case 'D':
        if (!readNumber(s, &a) || a < 1 || a > (leapYear(thisYear) ? 366 : 365)) return false;
        *d = fromBaseDays(baseDays({thisYear, 1, 1}) + a - 1);
        return true;
    case 'S': {
        size_t i = 0;
        if (!readDigits(s, &i, 8, true, &a) || i != s.size()) return false;
        *d = {a / 10000, a / 100 % 100, a % 100};
        break;
    }
    // The slashed formats differ only in field order: U is month, day, year, E is day, month,
    // year, and O is year, month, day. The three values are read in written order and placed
    // accordingly.
    case 'U': if (!readSlashed(s, &a, &b, &c)) return false; *d = {windowYear(c, thisYear), a, b}; break;
    case 'E': if (!readSlashed(s, &a, &b, &c)) return false; *d = {windowYear(c, thisYear), b, a}; break;
    case 'O': if (!readSlashed(s, &a, &b, &c)) return false; *d = {windowYear(a, thisYear), b, c}; break;
    default: {   // N: "d Mon yyyy"
        size_t i = 0;
        // The length is checked here because substr on the next line would give a shorter piece
        // near the end of the string and the index would then run past it.
        if (!readDigits(s, &i, 2, false, &a) || !readChar(s, &i, ' ') || s.size() < i + 3) return false;
        string_view mon = s.substr(i, 3);
        i += 3;
        if (!readChar(s, &i, ' ') || !readDigits(s, &i, 4, true, &c) || i != s.size()) return false;
        // 0 marks an unknown month name, which validDate refuses. The comparison is exact, so the
        // name must be written as in "Jan".
        b = 0;
        for (int k = 0; k < 12; ++k)
            if (mon == string_view(kMonths[k], 3)) b = k + 1;
        *d = {c, b, a};
        break;
    }
    }
    return validDate(*d);
}

// DATE([option [, date, format]]): today, or `date` converted.
ObjRef bifDate(Call &c) {
    arity(c, 0, 3);
    char out = option(c, 0, "BDEMNOSUW", 'N');
    // Read even when a date is given, since the current year is needed to interpret formats D, E,
    // O and U.
    LocalNow now = localNow();
    Ymd d{now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday};
    if (c.has(1) || c.has(2)) {
        if (!c.has(1)) raiseError(c.act, 40, 5, {c.name, "2"});
        char in = option(c, 2, "BDENOSU", 'N');
        // The current year is passed by value, so it stays intact while parseDate writes the
        // converted date into the same `d`.
        if (!parseDate(text(c, 1), in, d.y, &d)) badFormat(c, in);
    }
    int64_t base = baseDays(d);
    int y = static_cast<int>(d.y), m = static_cast<int>(d.m), day = static_cast<int>(d.d);
    char buf[32];
    switch (out) {
    case 'B': return newInteger(base);
    case 'D': return newInteger(base - baseDays({d.y, 1, 1}) + 1);
    case 'M': return str(string_view(kMonths[m - 1]));
    // Day 0 of the count is a Monday and the table begins with Monday, so the remainder is the
    // index. The count is not negative for years from 1 on.
    case 'W': return str(string_view(kWeekdays[base % 7]));
    case 'S': std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, day); return numberResult(buf);
    case 'E': std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", day, m, y % 100); break;
    case 'O': std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", y % 100, m, day); break;
    case 'U': std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m, day, y % 100); break;
    default: std::snprintf(buf, sizeof buf, "%d %.3s %04d", day, kMonths[m - 1], y); break;
    }
    return str(string_view(buf));
}

// ================================================================ RANDOM

// One generator per process; built-in functions run under the interpreter lock.
uint64_t randomState = 0;
// Kept apart from the state because 0 is a valid seed and so cannot mean that none has been set.
bool randomSeeded = false;

// The state moves on by a fixed odd step and the returned value is a mixed copy of it, so the
// state can start from any value, 0 included. Unsigned arithmetic makes the overflow in the
// products well defined.
uint64_t nextRandom() {
    uint64_t z = (randomState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// RANDOM([min] [, max] [, seed]); a lone first argument is max.
ObjRef bifRandom(Call &c) {
    arity(c, 0, 3);
    int64_t lo = 0, hi = 999;
    // RANDOM(5) gives 0 to 5. With RANDOM(5,) the count is still 1, because omitted arguments at
    // the end are not counted, while RANDOM(,5) takes the other branch with the default minimum.
    if (c.n == 1) {
        hi = static_cast<int64_t>(count(c, 0, 999));
    } else {
        lo = static_cast<int64_t>(count(c, 0, 0));
        hi = static_cast<int64_t>(count(c, 1, 999));
    }
    if (lo > hi)
        raiseError(c.act, 40, 33, {c.name, "1", std::to_string(lo), "2", std::to_string(hi)});
    // Both bounds are at least 0, so the difference cannot overflow. The range is checked before
    // the seed is stored, so a call that fails here leaves the generator as it was.
    if (hi - lo > 100000) raiseError(c.act, 40, 32, {std::to_string(lo), std::to_string(hi)});
    if (c.has(2)) {
        // The seed is shared by the whole process and stays in force: later calls without a seed
        // continue its sequence, and giving the same seed again repeats it.
        randomState = static_cast<uint64_t>(count(c, 2, 0));
        randomSeeded = true;
    } else if (!randomSeeded) {
        timeval tv;
        gettimeofday(&tv, nullptr);
        randomState = static_cast<uint64_t>(tv.tv_sec) * 1000003u ^ static_cast<uint64_t>(tv.tv_usec) << 20 ^
                      static_cast<uint64_t>(getpid());
        randomSeeded = true;
    }
    // The modulus is the number of possible results and is at least 1 because lo <= hi. RANDOM(1,
    // 6) takes the remainder by 6, which is 0 to 5, and adds 1.
    return newInteger(lo + static_cast<int64_t>(nextRandom() % static_cast<uint64_t>(hi - lo + 1)));
}

// ================================================================ dispatch

using Bif = ObjRef (*)(Call &);

struct BifEntry {
    const char *name;
    Bif fn;
};

// A name must begin with a letter from A to Z, be in upper case and have at most kMaxName
// characters, because the index below uses the first letter and the length as array subscripts
// without checking. One function may stand under several names.
const BifEntry kBifs[] = {
    {"ABBREV", bifAbbrev}, {"ABS", bifAbs}, {"B2X", bifB2x},
    {"BITAND", bitwise<0>}, {"BITOR", bitwise<1>}, {"BITXOR", bitwise<2>},
    {"C2D", bifC2d}, {"C2X", bifC2x}, {"CENTER", bifCenter}, {"CENTRE", bifCenter},
    {"CHANGESTR", bifChangestr}, {"COMPARE", bifCompare}, {"COPIES", bifCopies},
    {"COUNTSTR", bifCountstr}, {"D2C", bifD2c}, {"D2X", bifD2x}, {"DATATYPE", bifDatatype},
    {"DATE", bifDate}, {"DELSTR", bifDelstr}, {"DELWORD", bifDelword}, {"FORMAT", bifFormat},
    {"INSERT", bifInsert}, {"LASTPOS", bifLastpos}, {"LEFT", bifLeft}, {"LENGTH", bifLength},
    {"LOWER", changeCase<lowerAscii>}, {"MAX", extreme<true>}, {"MIN", extreme<false>},
    {"OVERLAY", bifOverlay}, {"POS", bifPos}, {"RANDOM", bifRandom}, {"REVERSE", bifReverse},
    {"RIGHT", bifRight}, {"SIGN", bifSign}, {"SPACE", bifSpace}, {"STRIP", bifStrip},
    {"SUBSTR", bifSubstr}, {"SUBWORD", bifSubword}, {"TIME", bifTime}, {"TRANSLATE", bifTranslate},
    {"TRUNC", bifTrunc}, {"UPPER", changeCase<upperAscii>}, {"VERIFY", bifVerify},
    {"WORD", bifWord}, {"WORDINDEX", bifWordindex}, {"WORDLENGTH", bifWordlength},
    {"WORDPOS", bifWordpos}, {"WORDS", bifWords}, {"X2B", bifX2b}, {"X2C", bifX2c},
    {"X2D", bifX2d}, {"XRANGE", bifXrange},
};

// The functions filed by first letter and length: a lookup compares one
// name at most, or a few that share both.
struct BifIndex {
    static constexpr size_t kMaxName = 11;
    std::vector<const BifEntry *> slots[26][kMaxName + 1];
    BifIndex() {
        // Stores pointers into kBifs, which lives as long as the program, so the entries are not
        // copied.
        for (const BifEntry &e : kBifs) slots[e.name[0] - 'A'][std::strlen(e.name)].push_back(&e);
    }
    Bif find(const std::string &name) const {
        // These tests keep both subscripts below within the array. Lower-case names are not
        // converted: they simply are not found.
        if (name.empty() || name.size() > kMaxName || name[0] < 'A' || name[0] > 'Z') return nullptr;
        // Entries in a slot have the length of the name looked up, so comparing that many bytes
        // compares the whole of both names.
        for (const BifEntry *e : slots[name[0] - 'A'][name.size()])
            if (std::memcmp(e->name, name.data(), name.size()) == 0) return e->fn;
        return nullptr;
    }
};

const BifIndex &bifIndex() {
    // Built on the first lookup. C++ makes the initialization of a local static happen once even
    // if several threads arrive together.
    static const BifIndex index;
    return index;
}

void run(Activity &act, Activation &top, Bif fn, const std::string &name, const std::vector<ObjRef> &args,
         ObjRef *result) {
    // Omitted arguments at the end are dropped, so f(a,,) is treated as f(a). The count checks,
    // has() and the size of `held` all follow from this reduced count.
    size_t n = args.size();
    while (n > 0 && !args[n - 1]) --n;
    Call c{act, top, args, name.c_str(), n, nullptr};
    // Functions do not check for memory themselves: a length that is too large surfaces as one of
    // these two exceptions from std::string or from an explicit throw, and becomes error 5.1 with
    // the name of the function.
    try {
        *result = fn(c);
    } catch (const std::bad_alloc &) {
        raiseError(act, 5, 1, {"no memory for the result of " + name});
    } catch (const std::length_error &) {
        raiseError(act, 5, 1, {"the result of " + name + " would be too long"});
    }
}

// A message sent from native code may find no Rexx activation running: the
// defaults of a fresh one apply.
[[gnu::noinline, gnu::cold]] void runOutside(Activity &act, Bif fn, const std::string &name,
                                              const std::vector<ObjRef> &args, ObjRef *result) {
    // Lives just for this call and supplies the default NUMERIC settings that the functions read
    // through `top`. It is linked to the activity but not made the running activation here.
    Activation outside;
    outside.activity = &act;
    run(act, outside, fn, name, args, result);
}

}  // namespace

// Returns false, with *result untouched, when the name is not a built-in of this file, so the
// caller can look elsewhere. The name must already be in upper case. Errors in the arguments are
// raised and not reported through the return value.
bool callStringBuiltin(Activity &act, const std::string &upperName, const std::vector<ObjRef> &args, ObjRef *result) {
    Bif fn = bifIndex().find(upperName);
    if (!fn) return false;
    if (act.top) run(act, *act.top, fn, upperName, args, result);
    else runOutside(act, fn, upperName, args, result);
    return true;
}

}  // namespace rexx
