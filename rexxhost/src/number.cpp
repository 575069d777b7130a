// Decimal arithmetic on Rexx strings: see number.h for the contracts.
//
// Internally a number is a Dec: a sign, a coefficient held as decimal digits
// (most significant first, no leading zeros, empty for zero) and a power of
// ten.  Digits live in a DigitVec whose inline buffer covers every operand
// and intermediate at the usual precisions, so the general path does not
// touch the heap for them.

#include "number.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace rexxhost {
namespace num {
namespace {

// Exponents read from text saturate here: anything this large overflows
// anyway, and the cap keeps exponent sums far from the int64 limits.
constexpr int64_t kExpCap = INT64_C(1000000000000000);
constexpr int64_t kFastMax = INT64_C(999999999999999999);

constexpr int64_t kPow10[19] = {
    INT64_C(1),
    INT64_C(10),
    INT64_C(100),
    INT64_C(1000),
    INT64_C(10000),
    INT64_C(100000),
    INT64_C(1000000),
    INT64_C(10000000),
    INT64_C(100000000),
    INT64_C(1000000000),
    INT64_C(10000000000),
    INT64_C(100000000000),
    INT64_C(1000000000000),
    INT64_C(10000000000000),
    INT64_C(100000000000000),
    INT64_C(1000000000000000),
    INT64_C(10000000000000000),
    INT64_C(100000000000000000),
    INT64_C(1000000000000000000),
};

// The powers of ten that fit 32 bits, for arithmetic in one word.
constexpr uint32_t kPow10w[10] = {1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u,
                                  1000000000u};

// Powers of ten a machine word holds: a product may have 20 digits.
constexpr uint64_t kPow10u[20] = {
    UINT64_C(1), UINT64_C(10), UINT64_C(100), UINT64_C(1000), UINT64_C(10000), UINT64_C(100000),
    UINT64_C(1000000), UINT64_C(10000000), UINT64_C(100000000), UINT64_C(1000000000),
    UINT64_C(10000000000), UINT64_C(100000000000), UINT64_C(1000000000000),
    UINT64_C(10000000000000), UINT64_C(100000000000000), UINT64_C(1000000000000000),
    UINT64_C(10000000000000000), UINT64_C(100000000000000000), UINT64_C(1000000000000000000),
    UINT64_C(10000000000000000000)};

// The decimal digits of v > 0: from its bit length, corrected by one look-up.
int32_t digitCount(uint64_t v)
{
    const int32_t t = ((64 - __builtin_clzll(v)) * 1233) >> 12;   // 1233 / 4096 ~ log10(2)
    return t + 1 - (v < kPow10u[t]);
}

// v / 10**k for k in 0..19, by constant divisors: they compile to
// multiplications where a variable one is a division, in 32-bit code a
// library call. Inline, since a caller's k is often known or in one range.
#if defined(__i386__)
// 32-bit code divides a 64-bit word in a library call even by a constant. A
// divisor below 2**32 takes two 32-bit divisions instead, the high word
// first: its remainder is below the divisor, so the quotient of the second
// fits one word. Inline, so that a constant divisor turns the plain 32-bit
// ones into multiplications.
inline __attribute__((always_inline)) uint64_t divByWord(uint64_t v, uint32_t d)
{
    const uint32_t hi = static_cast<uint32_t>(v >> 32), lo = static_cast<uint32_t>(v);
    if (hi == 0) return lo / d;
    uint32_t rem = hi % d, q;
    __asm__("divl %2" : "=a"(q), "+d"(rem) : "rm"(d), "0"(lo) : "cc");
    return (static_cast<uint64_t>(hi / d) << 32) | q;
}
#endif

inline __attribute__((always_inline)) uint64_t divPow10(uint64_t v, int k)
{
#if defined(__i386__)
    if (k == 1) return divByWord(v, 10);   // a running sum's usual drop: by a constant
    if (k <= 9) return divByWord(v, static_cast<uint32_t>(kPow10u[k]));
#endif
    switch (k) {
    case 0: return v;
    case 1: return v / UINT64_C(10);
    case 2: return v / UINT64_C(100);
    case 3: return v / UINT64_C(1000);
    case 4: return v / UINT64_C(10000);
    case 5: return v / UINT64_C(100000);
    case 6: return v / UINT64_C(1000000);
    case 7: return v / UINT64_C(10000000);
    case 8: return v / UINT64_C(100000000);
    case 9: return v / UINT64_C(1000000000);
    case 10: return v / UINT64_C(10000000000);
    case 11: return v / UINT64_C(100000000000);
    case 12: return v / UINT64_C(1000000000000);
    case 13: return v / UINT64_C(10000000000000);
    case 14: return v / UINT64_C(100000000000000);
    case 15: return v / UINT64_C(1000000000000000);
    case 16: return v / UINT64_C(10000000000000000);
    case 17: return v / UINT64_C(100000000000000000);
    case 18: return v / UINT64_C(1000000000000000000);
    default: return v / UINT64_C(10000000000000000000);
    }
}

// ---- digit storage --------------------------------------------------------

class DigitVec {
public:
    DigitVec() = default;
    DigitVec(const DigitVec &o) { assign(o.data(), o.size()); }
    DigitVec &operator=(const DigitVec &o)
    {
        if (this != &o) assign(o.data(), o.size());
        return *this;
    }

    size_t size() const { return size_; }
    uint8_t *data() { return data_; }
    const uint8_t *data() const { return data_; }
    uint8_t &operator[](size_t i) { return data_[i]; }
    uint8_t operator[](size_t i) const { return data_[i]; }

    void clear() { size_ = 0; }
    void truncate(size_t n) { size_ = n; }
    void push_back(uint8_t d)
    {
        reserve(size_ + 1);
        data_[size_++] = d;
    }
    void assign(const uint8_t *d, size_t n)
    {
        reserve(n);
        if (n) std::memmove(data_, d, n);
        size_ = n;
    }
    void assignZeros(size_t n)
    {
        reserve(n);
        std::memset(data_, 0, n);
        size_ = n;
    }
    void appendZeros(size_t n)
    {
        reserve(size_ + n);
        std::memset(data_ + size_, 0, n);
        size_ += n;
    }
    void eraseFront(size_t n)
    {
        std::memmove(data_, data_ + n, size_ - n);
        size_ -= n;
    }

private:
    static constexpr size_t kInline = 64;

    void reserve(size_t n)
    {
        if (n <= cap_) return;
        std::vector<uint8_t> grown(std::max(n, cap_ * 2));
        if (size_) std::memcpy(grown.data(), data_, size_);
        heap_.swap(grown);
        data_ = heap_.data();
        cap_ = heap_.size();
    }

    uint8_t inline_[kInline];
    std::vector<uint8_t> heap_;
    uint8_t *data_ = inline_;
    size_t size_ = 0;
    size_t cap_ = kInline;
};

struct Dec {
    bool neg = false;
    int64_t exp = 0;
    DigitVec dig;

    bool isZero() const { return dig.size() == 0; }
    int64_t len() const { return static_cast<int64_t>(dig.size()); }
    int64_t adjusted() const { return exp + len() - 1; }  // exponent in scientific form
};

void setZero(Dec &d)
{
    d.dig.clear();
    d.neg = false;
    d.exp = 0;
}

void stripLeadingZeros(DigitVec &v)
{
    size_t k = 0;
    while (k < v.size() && v[k] == 0) ++k;
    if (k) v.eraseFront(k);
}

void stripTrailingZeros(Dec &d)
{
    size_t n = d.dig.size();
    while (n > 0 && d.dig[n - 1] == 0) {
        --n;
        ++d.exp;
    }
    d.dig.truncate(n);
}

uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// ---- parsing --------------------------------------------------------------

bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t skipBlanks(std::string_view s, size_t i)
{
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

// Where the parts of a number's text are; false when s is no number.
struct NumText {
    bool neg = false;
    size_t intStart = 0, intEnd = 0, fracStart = 0, fracEnd = 0;
    int64_t expValue = 0;
};

bool scanNumber(std::string_view s, NumText &t)
{
    const size_t n = s.size();
    size_t i = skipBlanks(s, 0);
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        t.neg = s[i] == '-';
        i = skipBlanks(s, i + 1);
    }
    t.intStart = i;
    while (i < n && isDigit(s[i])) ++i;
    t.intEnd = i;
    t.fracStart = t.fracEnd = i;
    if (i < n && s[i] == '.') {
        t.fracStart = ++i;
        while (i < n && isDigit(s[i])) ++i;
        t.fracEnd = i;
    }
    if (t.intEnd == t.intStart && t.fracEnd == t.fracStart) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNeg = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) expNeg = s[i++] == '-';
        const size_t expStart = i;
        while (i < n && isDigit(s[i])) t.expValue = std::min(t.expValue * 10 + (s[i++] - '0'), kExpCap);
        if (i == expStart) return false;
        if (expNeg) t.expValue = -t.expValue;
    }
    return skipBlanks(s, i) == n;
}

// Checks the syntax of s and, when d is given, fills it in.
bool parseDec(std::string_view s, Dec *d)
{
    NumText t;
    if (!scanNumber(s, t)) return false;
    if (!d) return true;

    d->dig.clear();
    for (size_t k = t.intStart; k < t.fracEnd; ++k) {
        if (k == t.intEnd) continue;  // the '.'
        if (d->dig.size() == 0 && s[k] == '0') continue;
        d->dig.push_back(static_cast<uint8_t>(s[k] - '0'));
    }
    if (d->isZero()) {
        setZero(*d);
        return true;
    }
    d->neg = t.neg;
    d->exp = t.expValue - static_cast<int64_t>(t.fracEnd - t.fracStart);
    return true;
}

}  // namespace

bool parseSmall(std::string_view s, Small &d)
{
    NumText t;
    if (!scanNumber(s, t)) return false;
    d = Small();
    for (size_t k = t.intStart; k < t.fracEnd; ++k) {
        if (k == t.intEnd) continue;
        if (d.len == 0 && s[k] == '0') continue;
        if (++d.len > 18) return false;
        d.coef = d.coef * 10 + static_cast<uint64_t>(s[k] - '0');
    }
    if (d.len == 0) return false;   // zero takes the general path
    const int64_t exp = t.expValue - static_cast<int64_t>(t.fracEnd - t.fracStart);
    if (exp < -kSmallExpMax || exp > kSmallExpMax) return false;
    d.neg = t.neg;
    d.exp = static_cast<int32_t>(exp);
    return true;
}

bool smallFromInt(int64_t v, Small &d)
{
    if (v == 0) return false;   // zero takes the general path
    d.neg = v < 0;
    d.coef = magnitude(v);
    d.exp = 0;
    d.len = digitCount(d.coef);
    return true;
}

namespace {

// ---- rounding, range and layout -------------------------------------------

// Rounds to at most `digits` significant digits, half up on the magnitude.
void roundTo(Dec &d, int64_t digits)
{
    const int64_t n = d.len();
    if (n <= digits) return;
    const bool up = d.dig[static_cast<size_t>(digits)] >= 5;
    d.exp += n - digits;
    d.dig.truncate(static_cast<size_t>(digits));
    if (!up) return;
    for (size_t i = static_cast<size_t>(digits); i-- > 0;) {
        if (d.dig[i] != 9) {
            ++d.dig[i];
            return;
        }
        d.dig[i] = 0;
    }
    d.dig[0] = 1;  // 99..9 + 1: keep 10..0 and move up one place
    ++d.exp;
}

// Rounds half up so that no digit lies below 10**-places.
void roundToPlaces(Dec &d, int64_t places)
{
    if (d.isZero() || d.exp >= -places) return;
    const int64_t keep = d.len() + d.exp + places;
    if (keep > 0) {
        roundTo(d, keep);
        return;
    }
    const bool up = keep == 0 && d.dig[0] >= 5;
    if (!up) {
        setZero(d);
        return;
    }
    d.dig.assignZeros(1);
    d.dig[0] = 1;
    d.exp = -places;
}

// Drops (without rounding) every digit below 10**-places.
void truncToPlaces(Dec &d, int64_t places)
{
    if (d.isZero() || d.exp >= -places) return;
    const int64_t keep = d.len() + d.exp + places;
    if (keep <= 0) {
        setZero(d);
        return;
    }
    d.dig.truncate(static_cast<size_t>(keep));
    d.exp = -places;
}

NumError checkRange(const Dec &d)
{
    if (d.isZero()) return NumError::None;
    if (d.adjusted() > kMaxExponent) return NumError::Overflow;
    if (d.adjusted() < -kMaxExponent) return NumError::Underflow;
    return NumError::None;
}

void appendDigits(std::string &out, const uint8_t *d, size_t n)
{
    char buf[64];
    while (n) {
        const size_t k = std::min(n, sizeof buf);
        for (size_t i = 0; i < k; ++i) buf[i] = static_cast<char>('0' + d[i]);
        out.append(buf, k);
        d += k;
        n -= k;
    }
}

// Writes coefficient dig[0..n) times 10**exp without an exponent: the
// integer part (at least "0"), then `places` decimals, or with places -1
// exactly those the coefficient has.  Requires exp >= -places when places
// is given.  Zero is written without a sign.
void appendPlain(bool neg, const uint8_t *dig, int64_t n, int64_t exp, int64_t places, std::string &out)
{
    if (n == 0) neg = false;
    if (neg) out.push_back('-');
    const int64_t intLen = n + exp;
    if (intLen <= 0) {
        out.push_back('0');
    } else {
        appendDigits(out, dig, static_cast<size_t>(std::min(n, intLen)));
        if (intLen > n) out.append(static_cast<size_t>(intLen - n), '0');
    }
    const int64_t have = exp < 0 && n > 0 ? -exp : 0;
    const int64_t want = places < 0 ? have : places;
    if (want == 0) return;
    out.push_back('.');
    const int64_t lead = std::min(intLen < 0 ? -intLen : 0, have);
    out.append(static_cast<size_t>(lead), '0');
    const int64_t from = intLen > 0 ? intLen : 0;
    if (have > lead) appendDigits(out, dig + from, static_cast<size_t>(have - lead));
    out.append(static_cast<size_t>(want - have), '0');
}

void appendPlain(const Dec &d, int64_t places, std::string &out)
{
    appendPlain(d.neg, d.dig.data(), d.len(), d.exp, places, out);
}

size_t decimalWidth(uint64_t v)
{
    size_t w = 1;
    while (v >= 10) {
        v /= 10;
        ++w;
    }
    return w;
}

// "E+12", "E-7"; the digits are zero-padded to minWidth.
void appendExponent(std::string &out, int64_t e, size_t minWidth)
{
    out.push_back('E');
    out.push_back(e < 0 ? '-' : '+');
    uint64_t m = magnitude(e);
    char buf[24];
    size_t k = 0;
    do {
        buf[k++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m);
    for (size_t i = k; i < minWidth; ++i) out.push_back('0');
    while (k) out.push_back(buf[--k]);
}

int64_t floorDiv3(int64_t v) { return v >= 0 ? v / 3 : -((-v + 2) / 3); }

// Exponent shown in exponential notation, and the mantissa digits before
// the point: one in scientific form, one to three in engineering form.
struct ExpParts {
    int64_t shown;
    int64_t intDigits;
};

ExpParts exponentParts(const Dec &d, NumForm form)
{
    const int64_t adj = d.adjusted();
    const int64_t shown = form == NumForm::Engineering ? floorDiv3(adj) * 3 : adj;
    return {shown, adj - shown + 1};
}

void layout(const Dec &d, int digits, NumForm form, std::string &out)
{
    out.clear();
    if (d.isZero()) {
        out.push_back('0');
        return;
    }
    const int64_t n = d.len();
    if (d.exp + n <= digits && -d.exp <= 2 * static_cast<int64_t>(digits)) {
        appendPlain(d, -1, out);
        return;
    }
    const ExpParts p = exponentParts(d, form);
    appendPlain(d.neg, d.dig.data(), n, p.intDigits - n, -1, out);
    if (p.shown != 0) appendExponent(out, p.shown, 0);  // only at DIGITS 1 or 2 in engineering form
}

// Rounds, checks the exponent range and writes the result.
NumError finish(Dec &d, const NumericSettings &ns, bool stripZeros, std::string &out)
{
    roundTo(d, ns.digits);
    if (stripZeros) stripTrailingZeros(d);
    if (NumError e = checkRange(d); e != NumError::None) return e;
    layout(d, ns.digits, ns.form, out);
    return NumError::None;
}

// ---- magnitude helpers ----------------------------------------------------

// out = x + y or x - y over equal-length digit arrays; out may alias either.
void addDigits(const uint8_t *x, const uint8_t *y, uint8_t *out, size_t len)
{
    unsigned carry = 0;
    for (size_t i = len; i-- > 0;) {
        unsigned t = x[i] + y[i] + carry;
        carry = t >= 10;
        out[i] = static_cast<uint8_t>(carry ? t - 10 : t);
    }
}

void subDigits(const uint8_t *x, const uint8_t *y, uint8_t *out, size_t len)  // x >= y
{
    int borrow = 0;
    for (size_t i = len; i-- > 0;) {
        int t = x[i] - y[i] - borrow;
        borrow = t < 0;
        out[i] = static_cast<uint8_t>(borrow ? t + 10 : t);
    }
}

// Compares magnitudes without leading zeros.
int compareMag(const uint8_t *x, size_t nx, const uint8_t *y, size_t ny)
{
    if (nx != ny) return nx < ny ? -1 : 1;
    int c = nx ? std::memcmp(x, y, nx) : 0;
    return (c > 0) - (c < 0);
}

uint64_t toU64(const uint8_t *d, size_t n, size_t zeros)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + d[i];
    for (size_t i = 0; i < zeros; ++i) v *= 10;
    return v;
}

void fromU64(uint64_t v, DigitVec &out)
{
    uint8_t buf[20];
    size_t k = sizeof buf;
    while (v) {
        buf[--k] = static_cast<uint8_t>(v % 10);
        v /= 10;
    }
    out.assign(buf + k, sizeof buf - k);
}

// Integer division of (num followed by numZeros zeros) by (den followed by
// denZeros zeros), den nonzero.  Quotient and remainder come back without
// leading zeros (empty for zero).
void longDivide(const DigitVec &num, size_t numZeros, const DigitVec &den, size_t denZeros, DigitVec &quot,
                DigitVec *rem)
{
    const size_t numLen = num.size() + numZeros, denLen = den.size() + denZeros;
    if (numLen <= 19 && denLen <= 19) {  // both fit in uint64
        const uint64_t a = toU64(num.data(), num.size(), numZeros);
        const uint64_t b = toU64(den.data(), den.size(), denZeros);
        fromU64(a / b, quot);
        if (rem) fromU64(a % b, *rem);
        return;
    }
    DigitVec divisor = den;
    divisor.appendZeros(denZeros);
    DigitVec r;
    quot.clear();
    for (size_t i = 0; i < numLen; ++i) {
        const uint8_t d = i < num.size() ? num[i] : 0;
        if (r.size() || d) r.push_back(d);
        uint8_t count = 0;
        while (compareMag(r.data(), r.size(), divisor.data(), divisor.size()) >= 0) {
            // r has divisor.size() or one more digit: subtract aligned right
            const size_t off = r.size() - divisor.size();
            int borrow = 0;
            for (size_t j = divisor.size(); j-- > 0;) {
                int t = r[off + j] - divisor[j] - borrow;
                borrow = t < 0;
                r[off + j] = static_cast<uint8_t>(borrow ? t + 10 : t);
            }
            if (off) r[0] = static_cast<uint8_t>(r[0] - borrow);
            stripLeadingZeros(r);
            ++count;
        }
        if (quot.size() || count) quot.push_back(count);
    }
    if (rem) *rem = r;
}

// ---- the operations on Dec ------------------------------------------------

// Places x's digits that lie at or above 10**low into out[1..len), where
// out[i] holds the digit of 10**(top-i); out[0] is left for a carry.
void placeAligned(const Dec &x, int64_t top, int64_t low, size_t len, DigitVec &out)
{
    out.assignZeros(len);
    const int64_t n = x.len();
    const int64_t count = std::min(n, x.exp + n - low);
    if (count <= 0) return;
    const int64_t at = top - (x.exp + n - 1);
    std::memcpy(out.data() + at, x.dig.data(), static_cast<size_t>(count));
}

// r = a + b or a - b.  The operands are aligned on at most digits+1 places
// counted from the most significant digit; digits below that are dropped.
void addDec(const Dec &a, const Dec &b, bool subtract, int64_t digits, Dec &r)
{
    const bool bNeg = b.neg != subtract;
    if (b.isZero() || a.isZero()) {
        r = b.isZero() ? a : b;
        if (!r.isZero()) r.neg = b.isZero() ? a.neg : bNeg;
        roundTo(r, digits);
        return;
    }
    const int64_t top = std::max(a.exp + a.len(), b.exp + b.len());
    int64_t low = std::min(a.exp, b.exp);
    if (top - low > digits + 1) low = top - (digits + 1);
    const size_t len = static_cast<size_t>(top - low) + 1;

    DigitVec y;
    placeAligned(a, top, low, len, r.dig);
    placeAligned(b, top, low, len, y);
    r.exp = low;
    if (a.neg == bNeg) {
        addDigits(r.dig.data(), y.data(), r.dig.data(), len);
        r.neg = a.neg;
    } else {
        const int c = std::memcmp(r.dig.data(), y.data(), len);
        if (c == 0) {
            setZero(r);
            return;
        }
        if (c > 0) {
            subDigits(r.dig.data(), y.data(), r.dig.data(), len);
            r.neg = a.neg;
        } else {
            subDigits(y.data(), r.dig.data(), r.dig.data(), len);
            r.neg = bNeg;
        }
    }
    stripLeadingZeros(r.dig);
    roundTo(r, digits);
}

// a + b or a - b of operands that fit machine words, aligned as addDec
// aligns them (digits more than DIGITS+1 places below the top dropped), so
// with the same result: its magnitude (0 for zero), sign and exponent, not
// yet rounded. False when the aligned operands would need more than 18 digits.
// Inline: its operands and results stay in registers, which 32-bit code has few of.
inline __attribute__((always_inline)) bool alignedSum(const Small &a, const Small &b, bool subtract,
                                                      int32_t digits, uint64_t &mag, bool &neg, int32_t &low)
{
    // exponents within kSmallExpMax and digits below 2**30: no int32 overflows
    const bool bNeg = b.neg != subtract;
    const int32_t top = std::max(a.exp + a.len, b.exp + b.len);
    low = std::min(a.exp, b.exp);
    if (top - low > digits + 1) low = top - (digits + 1);
    if (top - low > 18) return false;
    const int32_t at = low;
    auto aligned = [at](const Small &x) -> uint64_t {
        if (x.exp >= at) return x.coef * kPow10u[x.exp - at];
        return at - x.exp > 18 ? 0 : divPow10(x.coef, at - x.exp);
    };
    const uint64_t x = aligned(a), y = aligned(b);
    if (a.neg == bNeg) {
        mag = x + y;
        neg = a.neg;
    } else {
        mag = x > y ? x - y : y - x;
        neg = x > y ? a.neg : bNeg;
    }
    return true;
}

// addDec on operands that fit machine words, without building digit vectors
// from text.
bool addSmall(const Small &a, const Small &b, bool subtract, int64_t digits, Dec &r)
{
    uint64_t mag;
    bool neg;
    int32_t low;
    if (digits > kMaxExponent || !alignedSum(a, b, subtract, static_cast<int32_t>(digits), mag, neg, low))
        return false;
    r.exp = low;
    if (mag == 0) {
        setZero(r);
        return true;
    }
    fromU64(mag, r.dig);
    r.neg = neg;
    roundTo(r, digits);
    return true;
}

// "00" to "99": two digits per division when writing a number.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";



// roundTo on a coefficient in a machine word (non-zero, digits <= 18).
void roundSmall(uint64_t mag, int32_t exp, bool neg, int digits, Small &r)
{
    int32_t n = digitCount(mag);
    if (n > digits) {
        const int drop = n - digits;
        const uint64_t kept = divPow10(mag, drop);
        bool up;
        if (drop <= 9) {   // the remainder fits a word, so word arithmetic gives it exactly
            const uint32_t rem = static_cast<uint32_t>(mag) - static_cast<uint32_t>(kept) * kPow10w[drop];
            up = rem >= 5 * kPow10w[drop - 1];
        } else {
            up = mag - kept * kPow10u[drop] >= 5 * kPow10u[drop - 1];
        }
        mag = kept;
        exp += drop;
        n = digits;
        if (up && ++mag == kPow10u[digits]) {
            mag = kPow10u[digits - 1];
            ++exp;
        }
    }
    r.coef = mag;
    r.exp = exp;
    r.len = n;
    r.neg = neg;
}

// The four digits of x < 10000 written to p[0..4): x / 100 as a multiplication
// and a shift, exact in that range.
inline __attribute__((always_inline)) void writeFourDigits(uint32_t x, char *p)
{
    const uint32_t hi = (x * 5243) >> 19, lo = x - hi * 100;
    std::memcpy(p, kDigitPairs + 2 * hi, 2);
    std::memcpy(p + 2, kDigitPairs + 2 * lo, 2);
}

// The n decimal digits of m written to p[0..n), two at a time.
void writeWordDigits(uint32_t m, int32_t n, char *p)
{
    for (; n >= 2; n -= 2, m /= 100) std::memcpy(p + n - 2, kDigitPairs + 2 * (m % 100), 2);
    if (n) p[0] = static_cast<char>('0' + m);
}

// Nine digits, a coefficient's at the default DIGITS, written without a loop:
// a digit and two runs of four that need no division but the first two.
inline __attribute__((always_inline)) void writeNineDigits(uint32_t m, char *p)
{
    const uint32_t top = m / 100000000, rest = m - top * 100000000;
    const uint32_t high = rest / 10000, low = rest - high * 10000;
    p[0] = static_cast<char>('0' + top);
    writeFourDigits(high, p + 1);
    writeFourDigits(low, p + 5);
}

void writeDigits(uint64_t m, int32_t n, char *p)
{
    if (n == 9) {
        writeNineDigits(static_cast<uint32_t>(m), p);
        return;
    }
    for (; m > UINT32_MAX; n -= 2) {
        const uint64_t q = divPow10(m, 2);
        std::memcpy(p + n - 2, kDigitPairs + 2 * (m - q * 100), 2);
        m = q;
    }
    writeWordDigits(static_cast<uint32_t>(m), n, p);   // the rest in one word: cheap in 32-bit code too
}

// An exponent as a number's text shows it ("E+11", "E-7") written to p;
// answers its length. One or two digits, a counting loop's sums', take no loop.
inline __attribute__((always_inline)) uint32_t writeExponent(int32_t e, char *p)
{
    p[0] = 'E';
    p[1] = e < 0 ? '-' : '+';
    const uint32_t m = static_cast<uint32_t>(e < 0 ? -e : e);
    if (m < 10) {
        p[2] = static_cast<char>('0' + m);
        return 3;
    }
    if (m < 100) {
        std::memcpy(p + 2, kDigitPairs + 2 * m, 2);
        return 4;
    }
    const int32_t w = digitCount(m);
    writeWordDigits(m, w, p + 2);
    return 2 + static_cast<uint32_t>(w);
}

int32_t floorDiv3(int32_t v) { return v >= 0 ? v / 3 : -((-v + 2) / 3); }

// layout() of a rounded Small, written in one go, the digits straight to
// their places. *shown gets the Small that parseSmall would read back from
// the text: the zeros the text appends to the coefficient become part of it.
// The exponent is within kMaxExponent: every sum below fits one word.
void layoutSmall(const Small &d, int digits, NumForm form, SmallText &out, Small *shown)
{
    const int32_t n = d.len;
    int32_t intLen, zeros, shownExp = 0;
    if (d.exp + n <= digits && -d.exp <= 2 * digits) {
        intLen = n + d.exp;
        zeros = d.exp > 0 ? d.exp : 0;
    } else {
        const int32_t adj = d.exp + n - 1;
        shownExp = form == NumForm::Engineering ? floorDiv3(adj) * 3 : adj;
        intLen = adj - shownExp + 1;
        zeros = intLen > n ? intLen - n : 0;
    }
    char *buf = out.buf;
    uint32_t k = 0;
    if (d.neg) buf[k++] = '-';
    if (intLen <= 0) {
        buf[k++] = '0';
        buf[k++] = '.';
        for (int32_t z = intLen; z < 0; ++z) buf[k++] = '0';
    }
    // with a point among the digits, the ones before it move left to make room
    const bool point = intLen > 0 && intLen < n;
    writeDigits(d.coef, n, buf + k + point);
    if (point) {
        if (intLen == 1) buf[k] = buf[k + 1];   // as scientific form has it: no library call
        else std::memmove(buf + k, buf + k + 1, static_cast<size_t>(intLen));
        buf[k + intLen] = '.';
        ++k;
    }
    k += n;
    for (int32_t z = 0; z < zeros; ++z) buf[k++] = '0';
    if (shownExp != 0) k += writeExponent(shownExp, buf + k);
    out.len = k;
    if (shown) {
        shown->coef = zeros ? d.coef * kPow10u[zeros] : d.coef;
        shown->exp = d.exp - zeros;
        shown->len = d.len + zeros;
        shown->neg = d.neg;
    }
}

// v / 10**k for a word v and k in 1..8, by constant divisors, which compile
// to a multiplication and a shift.
inline __attribute__((always_inline)) uint32_t divWordPow10(uint32_t v, int32_t k)
{
    switch (k) {
    case 1: return v / 10u;
    case 2: return v / 100u;
    case 3: return v / 1000u;
    case 4: return v / 10000u;
    case 5: return v / 100000u;
    case 6: return v / 1000000u;
    case 7: return v / 10000000u;
    default: return v / 100000000u;
    }
}

// alignedSum and roundSmall for DIGITS 9 or fewer and coefficients of at
// most nine digits, as a running sum has them: the aligned operands span at
// most DIGITS+1 places, so each is one word times a power of ten below 10**10,
// their sum needs at most two digits dropped, and what remains fits a word.
// In 32-bit code this saves the 64-bit multiplications and divisions of the
// general case. True with r set, false for a zero result.
inline __attribute__((always_inline)) bool alignedWordSum(const Small &a, const Small &b, bool subtract,
                                                          int32_t digits, Small &r)
{
    const bool bNeg = b.neg != subtract;
    const int32_t top = std::max(a.exp + a.len, b.exp + b.len);
    int32_t low = std::min(a.exp, b.exp);
    if (top - low > digits + 1) low = top - (digits + 1);
    auto aligned = [low](const Small &x) -> uint64_t {
        const uint32_t c = static_cast<uint32_t>(x.coef);
        if (x.exp >= low) return static_cast<uint64_t>(c) * kPow10w[x.exp - low];   // x.exp - low <= 9
        const int32_t k = low - x.exp;
        return k >= 9 ? 0 : divWordPow10(c, k);   // c < 10**9
    };
    const uint64_t x = aligned(a), y = aligned(b);
    uint64_t mag;
    if (a.neg == bNeg) {
        mag = x + y;
        r.neg = a.neg;
    } else {
        mag = x > y ? x - y : y - x;
        r.neg = x > y ? a.neg : bNeg;
    }
    if (mag == 0) return false;
    int32_t n = digitCount(mag);
    r.exp = low;
    if (n > digits) {   // mag < 2 * 10**10: one or two digits go, and the rest fits a word
        const int32_t drop = n - digits;
        uint32_t kept, rem;
#if defined(__i386__)
        kept = static_cast<uint32_t>(drop == 1 ? divByWord(mag, 10) : divByWord(mag, 100));
#else
        kept = static_cast<uint32_t>(drop == 1 ? mag / 10u : mag / 100u);
#endif
        rem = static_cast<uint32_t>(mag) - kept * kPow10w[drop];   // exact: the true remainder is below 100
        r.exp += drop;
        n = digits;
        if (rem >= 5 * kPow10w[drop - 1] && ++kept == kPow10w[digits]) {
            kept = kPow10w[digits - 1];
            ++r.exp;
        }
        mag = kept;
    }
    r.coef = mag;
    r.len = n;
    return true;
}

// alignedWordSum and the rounding for the usual step of a running sum: a
// number rounded to DIGITS (a, with all of them) plus one of the same sign
// that reaches no higher and ends lower. The operands then align one place
// below a's exponent, the sum 10 * A + y has one or two digits more than
// DIGITS, and dropping them needs only y / 10 and one more division of a
// word by ten: no 64-bit word at all.
inline __attribute__((always_inline)) void roundRunningSum(const Small &a, const Small &b, int32_t digits, Small &r)
{
    const uint32_t A = static_cast<uint32_t>(a.coef), B = static_cast<uint32_t>(b.coef);
    const int32_t k = a.exp - 1 - b.exp;   // b's places below the alignment
    const uint32_t y = k == 0 ? B : k >= 9 ? 0 : divWordPow10(B, k);
    uint32_t q = A + y / 10;               // (10 * A + y) / 10, below 2 * 10**DIGITS
    r.neg = a.neg;
    r.len = digits;
    if (q < kPow10w[digits]) {             // one digit dropped: y's last
        r.exp = a.exp;
        if (y % 10 >= 5 && ++q == kPow10w[digits]) {
            q = kPow10w[digits - 1];
            ++r.exp;
        }
        r.coef = q;
    } else {                               // a carry into a new digit: q's last goes too
        const uint32_t kept = q / 10;      // below 2 * 10**(DIGITS-1): rounding up cannot carry again
        r.exp = a.exp + 1;
        r.coef = kept + (q - kept * 10 >= 5);
    }
}

// layoutSmall of a number in exponential notation and scientific form whose
// coefficient fits a word: one digit, the point and the others, the
// exponent. The text reads back as d itself.
inline __attribute__((always_inline)) void layoutScientificWord(const Small &d, SmallText &out, Small *shown)
{
    const int32_t n = d.len, adj = d.exp + n - 1;
    char *buf = out.buf;
    uint32_t k = d.neg;
    buf[0] = '-';
    const uint32_t m = static_cast<uint32_t>(d.coef);
    if (n == 9) writeNineDigits(m, buf + k + 1);
    else writeWordDigits(m, n, buf + k + 1);
    buf[k] = buf[k + 1];
    buf[k + 1] = '.';
    k += n + (n > 1);
    k += writeExponent(adj, buf + k);
    out.len = k;
    if (shown) *shown = d;
}

}  // namespace

bool narrowSum(const Small &a, const Small &b, bool subtract, const NumericSettings &ns, SmallText &out,
               Small *result)
{
    if (ns.digits < 1 || ns.digits > 9 || a.len > 9 || b.len > 9) return false;
    Small r;
    if (a.len == ns.digits && a.exp > b.exp && a.exp + a.len >= b.exp + b.len && a.neg == (b.neg != subtract)) {
        roundRunningSum(a, b, ns.digits, r);
    } else if (!alignedWordSum(a, b, subtract, ns.digits, r)) {
        out.buf[0] = '0';
        out.len = 1;
        if (result) *result = Small();
        return true;
    }
    const int32_t adjusted = r.exp + r.len - 1;
    if (adjusted > kMaxExponent || adjusted < -kMaxExponent) return false;   // arith() reports it
    const bool plain = r.exp + r.len <= ns.digits && -r.exp <= 2 * ns.digits;
    if (!plain && ns.form == NumForm::Scientific) layoutScientificWord(r, out, result);
    else layoutSmall(r, ns.digits, ns.form, out, result);
    return true;
}

namespace {

// r = a * b exactly; r must not be a or b.
void mulDec(const Dec &a, const Dec &b, Dec &r)
{
    if (a.isZero() || b.isZero()) {
        setZero(r);
        return;
    }
    const size_t na = a.dig.size(), nb = b.dig.size(), n = na + nb;
    const uint8_t *x = a.dig.data();
    const uint8_t *y = b.dig.data();
    r.dig.assignZeros(n);
    uint64_t carry = 0;
    for (size_t k = 0; k < n; ++k) {  // column k counts from the least significant digit
        uint64_t sum = carry;
        const size_t iLo = k >= nb ? k - nb + 1 : 0;
        const size_t iHi = std::min(k, na - 1);
        for (size_t i = iLo; i <= iHi; ++i) sum += static_cast<unsigned>(x[na - 1 - i] * y[nb - 1 - (k - i)]);
        r.dig[n - 1 - k] = static_cast<uint8_t>(sum % 10);
        carry = sum / 10;
    }
    stripLeadingZeros(r.dig);
    r.exp = a.exp + b.exp;
    r.neg = a.neg != b.neg;
}

// q = a / b (b nonzero) truncated to at least digits+1 significant digits,
// which is all that rounding to `digits` needs.
void divDec(const Dec &a, const Dec &b, int64_t digits, Dec &q)
{
    if (a.isZero()) {
        setZero(q);
        return;
    }
    const int64_t k = std::max<int64_t>(0, digits + 1 + b.len() - a.len());
    longDivide(a.dig, static_cast<size_t>(k), b.dig, 0, q.dig, nullptr);
    q.exp = a.exp - b.exp - k;
    q.neg = a.neg != b.neg;
}

// Integer quotient q (truncated) and remainder r = a - q*b of a / b, b
// nonzero; r keeps the smaller of the operands' exponents.  False when q
// would need more than `digits` digits.
bool intDivDec(const Dec &a, const Dec &b, int64_t digits, Dec &q, Dec &r)
{
    setZero(q);
    if (a.isZero()) {
        setZero(r);
        return true;
    }
    const int64_t s = std::min(a.exp, b.exp);
    const int64_t t = (a.exp + a.len()) - (b.exp + b.len());  // |a/b| < 10**(t+1)
    if (t < 0) {  // |a| < |b|: no quotient, the remainder is a
        r = a;
        r.dig.appendZeros(static_cast<size_t>(a.exp - s));
        r.exp = s;
        return true;
    }
    if (t - 1 >= digits) return false;  // |a/b| > 10**(t-1)
    longDivide(a.dig, static_cast<size_t>(a.exp - s), b.dig, static_cast<size_t>(b.exp - s), q.dig, &r.dig);
    q.neg = a.neg != b.neg && !q.isZero();
    r.exp = s;
    r.neg = a.neg && !r.isZero();
    if (r.isZero()) r.exp = 0;
    return q.len() <= digits;
}

// Converts d, rounded to `digits`, to a whole number of at most `digits`
// digits that fits int64.
bool wholeFromDec(Dec d, int digits, int64_t &out)
{
    roundTo(d, digits);
    if (d.isZero()) {
        out = 0;
        return true;
    }
    const int64_t n = d.len(), intLen = n + d.exp;
    if (intLen > digits || intLen <= 0) return false;
    for (int64_t i = std::max<int64_t>(intLen, 0); i < n; ++i)
        if (d.dig[static_cast<size_t>(i)] != 0) return false;
    uint64_t v = 0;
    for (int64_t i = 0; i < intLen; ++i) {
        const uint64_t digit = i < n ? d.dig[static_cast<size_t>(i)] : 0;
        if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, digit, &v)) return false;
    }
    const uint64_t limit = d.neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    if (v > limit) return false;
    out = d.neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

// base ** n into r (not yet rounded to DIGITS).  Binary powering from the
// most significant bit, each step rounded to DIGITS + len(|n|) + 1 digits.
NumError powDec(const Dec &base, int64_t n, int digits, Dec &r)
{
    if (n == 0) {
        r.dig.assignZeros(1);
        r.dig[0] = 1;
        r.exp = 0;
        r.neg = false;
        return NumError::None;
    }
    if (base.isZero()) {
        setZero(r);
        return n < 0 ? NumError::DivideByZero : NumError::None;
    }
    const uint64_t m = magnitude(n);
    const int64_t work = digits + static_cast<int64_t>(decimalWidth(m)) + 1;
    // Once the exponent is this far out it only moves further: |base| is
    // fixed on one side of 1, so stop before the exponent arithmetic grows.
    const int64_t runaway = kMaxExponent + 2;
    int bit = 63;
    while (!((m >> bit) & 1)) --bit;
    r = base;
    roundTo(r, work);
    Dec t;
    for (--bit; bit >= 0; --bit) {
        mulDec(r, r, t);
        roundTo(t, work);
        if ((m >> bit) & 1) {
            mulDec(t, base, r);
            roundTo(r, work);
        } else {
            r = t;
        }
        if (r.adjusted() > runaway || r.adjusted() < -runaway)
            return (r.adjusted() > 0) == (n > 0) ? NumError::Overflow : NumError::Underflow;
    }
    if (n < 0) {
        Dec one;
        one.dig.assignZeros(1);
        one.dig[0] = 1;
        divDec(one, r, work, t);
        roundTo(t, work);
        r = t;
    }
    return NumError::None;
}

// ---- integer fast path ----------------------------------------------------

bool inFastRange(int64_t v) { return v >= -kFastMax && v <= kFastMax; }

bool fitsDigits(int64_t v, int digits) { return digits >= 19 || magnitude(v) < uint64_t(kPow10[digits]); }

// + and - keep at most digits+1 places of the operands, so longer integers
// must take the string route to lose the same digits.
bool addOperandFits(int64_t v, int digits) { return digits >= 18 || magnitude(v) < uint64_t(kPow10[digits + 1]); }

bool fastOp(ArithOp op, int64_t a, int64_t b, int digits, int64_t &out)
{
    switch (op) {
    case ArithOp::Add: return fastAdd(a, b, digits, out);
    case ArithOp::Sub: return fastSub(a, b, digits, out);
    case ArithOp::Mul: return fastMul(a, b, digits, out);
    case ArithOp::Div: return fastDiv(a, b, digits, out);
    case ArithOp::IntDiv: return fastIntDiv(a, b, digits, out);
    case ArithOp::Rem: return fastRem(a, b, digits, out);
    case ArithOp::Power: return fastPower(a, b, digits, out);
    }
    return false;
}

NumError parseOperands(std::string_view a, std::string_view b, Dec &x, Dec &y)
{
    if (!parseDec(a, &x)) return NumError::BadOperand1;
    if (!parseDec(b, &y)) return NumError::BadOperand2;
    return NumError::None;
}

NumError generalOp(ArithOp op, const Dec &x, const Dec &y, const NumericSettings &ns, std::string &out)
{
    Dec r, q;
    switch (op) {
    case ArithOp::Add:
    case ArithOp::Sub:
        addDec(x, y, op == ArithOp::Sub, ns.digits, r);
        return finish(r, ns, false, out);
    case ArithOp::Mul:
        mulDec(x, y, r);
        return finish(r, ns, false, out);
    case ArithOp::Div:
        if (y.isZero()) return NumError::DivideByZero;
        divDec(x, y, ns.digits, r);
        return finish(r, ns, true, out);
    case ArithOp::IntDiv:
        if (y.isZero()) return NumError::DivideByZero;
        if (!intDivDec(x, y, ns.digits, q, r)) return NumError::IntDivTooBig;
        return finish(q, ns, false, out);
    case ArithOp::Rem:
        if (y.isZero()) return NumError::DivideByZero;
        if (!intDivDec(x, y, ns.digits, q, r)) return NumError::RemainderTooBig;
        return finish(r, ns, false, out);
    case ArithOp::Power: {
        int64_t n;
        if (!wholeFromDec(y, ns.digits, n)) return NumError::PowerNotWhole;
        if (NumError e = powDec(x, n, ns.digits, r); e != NumError::None) return e;
        return finish(r, ns, true, out);
    }
    }
    return NumError::BadArgument;
}

NumError prefixOp(std::string_view a, bool negate, const NumericSettings &ns, std::string &out)
{
    if (ns.digits < 1) return NumError::BadArgument;
    int64_t v;
    if (parsePlainInt(a, v) && fitsDigits(v, ns.digits)) {
        fromInt64(negate ? -v : v, out);
        return NumError::None;
    }
    Dec d;
    if (!parseDec(a, &d)) return NumError::BadPrefixOperand;
    if (negate && !d.isZero()) d.neg = !d.neg;
    return finish(d, ns, false, out);
}

NumError pickExtreme(const std::string_view *values, size_t count, const NumericSettings &ns, bool wantMax,
                     std::string &out, size_t &badIndex)
{
    if (count == 0 || ns.digits < 1) return NumError::BadArgument;
    const int64_t precision = std::max(1, ns.digits - ns.fuzz);
    Dec best, cand, diff;
    for (size_t i = 0; i < count; ++i) {
        if (!parseDec(values[i], i == 0 ? &best : &cand)) {
            badIndex = i;
            return NumError::BadOperand1;
        }
        if (i == 0) continue;
        addDec(cand, best, true, precision, diff);
        if (!diff.isZero() && diff.neg != wantMax) best = cand;
    }
    return finish(best, ns, false, out);
}

}  // namespace

// ---- public entry points --------------------------------------------------

const char *numErrorName(NumError e)
{
    switch (e) {
    case NumError::None: return "None";
    case NumError::BadOperand1: return "BadOperand1";
    case NumError::BadOperand2: return "BadOperand2";
    case NumError::BadPrefixOperand: return "BadPrefixOperand";
    case NumError::DivideByZero: return "DivideByZero";
    case NumError::PowerNotWhole: return "PowerNotWhole";
    case NumError::Overflow: return "Overflow";
    case NumError::Underflow: return "Underflow";
    case NumError::IntDivTooBig: return "IntDivTooBig";
    case NumError::RemainderTooBig: return "RemainderTooBig";
    case NumError::BadArgument: return "BadArgument";
    case NumError::BeforeTooSmall: return "BeforeTooSmall";
    case NumError::ExponentTooSmall: return "ExponentTooSmall";
    }
    return "?";
}

bool isNumber(std::string_view text) { return parseDec(text, nullptr); }

bool parsePlainInt(std::string_view text, int64_t &out)
{
    size_t i = 0;
    const size_t n = text.size();
    const bool neg = n > 0 && text[0] == '-';
    if (n > 0 && (text[0] == '-' || text[0] == '+')) i = 1;
    if (n - i == 0 || n - i > 18) return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        const unsigned d = static_cast<unsigned char>(text[i]) - unsigned('0');
        if (d > 9) return false;
        v = v * 10 + d;
    }
    out = neg ? -v : v;
    return true;
}

void fromInt64(int64_t v, std::string &out)
{
    char buf[24];
    char *end = buf + sizeof buf, *p = end;
    uint64_t w = magnitude(v);
    while (w > UINT32_MAX) {  // two digits per division: this runs once per loop step of a Rexx DO
        const unsigned r = static_cast<unsigned>(w % 100);
        w /= 100;
        *--p = kDigitPairs[2 * r + 1];
        *--p = kDigitPairs[2 * r];
    }
    uint32_t m = static_cast<uint32_t>(w);   // the rest in one word: cheap in 32-bit code too
    while (m >= 100) {
        const unsigned r = m % 100;
        m /= 100;
        *--p = kDigitPairs[2 * r + 1];
        *--p = kDigitPairs[2 * r];
    }
    if (m >= 10) {
        *--p = kDigitPairs[2 * m + 1];
        *--p = kDigitPairs[2 * m];
    } else {
        *--p = static_cast<char>('0' + m);
    }
    if (v < 0) *--p = '-';
    out.assign(p, end);
}

std::string fromInt64(int64_t v)
{
    std::string s;
    fromInt64(v, s);
    return s;
}

NumError arith(ArithOp op, std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out)
{
    if (ns.digits < 1) return NumError::BadArgument;
    int64_t ia, ib, r;
    const bool intA = parsePlainInt(a, ia), intB = parsePlainInt(b, ib);
    if (intA && intB && fastOp(op, ia, ib, ns.digits, r)) {
        fromInt64(r, out);
        return NumError::None;
    }
    if (op == ArithOp::Add || op == ArithOp::Sub || op == ArithOp::Mul) {
        Small sa, sb;
        if ((intA ? smallFromInt(ia, sa) : parseSmall(a, sa)) &&
            (intB ? smallFromInt(ib, sb) : parseSmall(b, sb))) {
            if (smallArith(op, sa, sb, ns, out, nullptr)) return NumError::None;
            Dec r;
            if (op != ArithOp::Mul && addSmall(sa, sb, op == ArithOp::Sub, ns.digits, r))
                return finish(r, ns, false, out);
        }
    }
    Dec x, y;
    if (NumError e = parseOperands(a, b, x, y); e != NumError::None) return e;
    return generalOp(op, x, y, ns, out);
}

bool smallArith(ArithOp op, const Small &a, const Small &b, const NumericSettings &ns, SmallText &out,
                Small *result)
{
    if (ns.digits < 1 || ns.digits > 18) return false;
    if ((op == ArithOp::Add || op == ArithOp::Sub) && narrowSum(a, b, op == ArithOp::Sub, ns, out, result))
        return true;
    uint64_t mag;
    bool neg;
    int32_t exp;
    if (op == ArithOp::Mul) {
        if (__builtin_mul_overflow(a.coef, b.coef, &mag)) return false;
        neg = a.neg != b.neg;
        exp = a.exp + b.exp;
    } else if (op == ArithOp::Add || op == ArithOp::Sub) {
        if (!alignedSum(a, b, op == ArithOp::Sub, ns.digits, mag, neg, exp)) return false;
    } else {
        return false;
    }
    if (mag == 0) {
        out.buf[0] = '0';
        out.len = 1;
        if (result) *result = Small();
        return true;
    }
    Small r;
    roundSmall(mag, exp, neg, ns.digits, r);
    const int32_t adjusted = r.exp + r.len - 1;
    if (adjusted > kMaxExponent || adjusted < -kMaxExponent) return false;   // arith() reports it
    layoutSmall(r, ns.digits, ns.form, out, result);
    return true;
}

bool smallArith(ArithOp op, const Small &a, const Small &b, const NumericSettings &ns, std::string &out,
                Small *result)
{
    SmallText t;
    if (!smallArith(op, a, b, ns, t, result)) return false;
    out.assign(t.buf, t.len);
    return true;
}

NumError arithDigits(ArithOp op, std::string_view a, std::string_view b, const NumericSettings &ns,
                     std::string &out)
{
    if (ns.digits < 1) return NumError::BadArgument;
    Dec x, y;
    if (NumError e = parseOperands(a, b, x, y); e != NumError::None) return e;
    return generalOp(op, x, y, ns, out);
}

NumError add(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out)
{
    return arith(ArithOp::Add, a, b, ns, out);
}

NumError subtract(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out)
{
    return arith(ArithOp::Sub, a, b, ns, out);
}

NumError multiply(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out)
{
    return arith(ArithOp::Mul, a, b, ns, out);
}

NumError divide(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out)
{
    return arith(ArithOp::Div, a, b, ns, out);
}

NumError intDivide(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out)
{
    return arith(ArithOp::IntDiv, a, b, ns, out);
}

NumError remainder(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out)
{
    return arith(ArithOp::Rem, a, b, ns, out);
}

NumError power(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out)
{
    return arith(ArithOp::Power, a, b, ns, out);
}

NumError prefixPlus(std::string_view a, const NumericSettings &ns, std::string &out)
{
    return prefixOp(a, false, ns, out);
}

NumError prefixMinus(std::string_view a, const NumericSettings &ns, std::string &out)
{
    return prefixOp(a, true, ns, out);
}

NumError compare(std::string_view a, std::string_view b, const NumericSettings &ns, int &result)
{
    int64_t ia, ib;
    if (parsePlainInt(a, ia) && parsePlainInt(b, ib) && fastCompare(ia, ib, ns.digits, ns.fuzz, result))
        return NumError::None;
    Dec x, y, d;
    if (NumError e = parseOperands(a, b, x, y); e != NumError::None) return e;
    addDec(x, y, true, std::max(1, ns.digits - ns.fuzz), d);
    result = d.isZero() ? 0 : (d.neg ? -1 : 1);
    return NumError::None;
}

NumError normalize(std::string_view text, const NumericSettings &ns, std::string &out)
{
    if (ns.digits < 1) return NumError::BadArgument;
    int64_t v;
    if (parsePlainInt(text, v) && fitsDigits(v, ns.digits)) {
        fromInt64(v, out);
        return NumError::None;
    }
    Dec d;
    if (!parseDec(text, &d)) return NumError::BadOperand1;
    return finish(d, ns, false, out);
}

bool toWholeNumber(std::string_view text, int digits, int64_t &out)
{
    if (digits < 1) return false;
    int64_t v;
    if (parsePlainInt(text, v) && fitsDigits(v, digits)) {
        out = v;
        return true;
    }
    Dec d;
    return parseDec(text, &d) && wholeFromDec(d, digits, out);
}

bool fastAdd(int64_t a, int64_t b, int digits, int64_t &out)
{
    int32_t x, y;
    if (digits >= 9 && inWordRange(a, x) && inWordRange(b, y)) {
        const int32_t sum = x + y;
        out = sum;
        return digits > 9 || (sum > -1000000000 && sum < 1000000000);
    }
    if (digits < 1 || !inFastRange(a) || !inFastRange(b)) return false;
    if (!addOperandFits(a, digits) || !addOperandFits(b, digits)) return false;
    out = a + b;
    return fitsDigits(out, digits);
}

bool fastSub(int64_t a, int64_t b, int digits, int64_t &out) { return fastAdd(a, -b, digits, out); }

bool fastMul(int64_t a, int64_t b, int digits, int64_t &out)
{
    if (digits < 1 || !inFastRange(a) || !inFastRange(b)) return false;
    return !__builtin_mul_overflow(a, b, &out) && fitsDigits(out, digits);
}

bool fastDiv(int64_t a, int64_t b, int digits, int64_t &out)
{
    if (digits < 1 || b == 0 || !inFastRange(a) || !inFastRange(b) || a % b != 0) return false;
    out = a / b;
    return fitsDigits(out, digits);
}

bool fastIntDiv(int64_t a, int64_t b, int digits, int64_t &out)
{
    if (digits < 1 || b == 0 || !inFastRange(a) || !inFastRange(b)) return false;
    out = a / b;  // C++ truncates towards zero, as % does
    return fitsDigits(out, digits);
}

bool fastRem(int64_t a, int64_t b, int digits, int64_t &out)
{
    if (digits < 1 || b == 0 || !inFastRange(a) || !inFastRange(b) || !fitsDigits(a / b, digits)) return false;
    out = a % b;  // takes the sign of a, as // does
    return fitsDigits(out, digits);
}

bool fastPower(int64_t a, int64_t b, int digits, int64_t &out)
{
    // the exponent must itself be a whole number at this precision
    if (digits < 1 || b < 0 || !inFastRange(a) || !fitsDigits(b, digits)) return false;
    // Left-to-right powering: every partial power is at most the final one
    // in magnitude, so an int64 overflow means the result is too big anyway.
    if (b == 0) {
        out = 1;
        return true;
    }
    int64_t r = 1;
    for (int bit = 63 - __builtin_clzll(static_cast<unsigned long long>(b)); bit >= 0; --bit) {
        if (__builtin_mul_overflow(r, r, &r)) return false;
        if (((b >> bit) & 1) && __builtin_mul_overflow(r, a, &r)) return false;
    }
    out = r;
    return fitsDigits(r, digits);
}

bool fastCompare(int64_t a, int64_t b, int digits, int fuzz, int &result)
{
    const int precision = std::max(1, digits - fuzz);
    int32_t x, y;
    if (precision >= 9 && inWordRange(a, x) && inWordRange(b, y)) {
        result = (x > y) - (x < y);
        return true;
    }
    if (!inFastRange(a) || !inFastRange(b) || !addOperandFits(a, precision) || !addOperandFits(b, precision))
        return false;
    result = (a > b) - (a < b);
    return true;
}

NumError trunc(std::string_view text, int places, int digits, std::string &out)
{
    if (places < 0 || digits < 1) return NumError::BadArgument;
    Dec d;
    if (!parseDec(text, &d)) return NumError::BadOperand1;
    roundTo(d, digits);
    if (NumError e = checkRange(d); e != NumError::None) return e;
    truncToPlaces(d, places);
    out.clear();
    appendPlain(d, places, out);
    return NumError::None;
}

NumError format(std::string_view text, int before, int after, int expp, int expt, const NumericSettings &ns,
                std::string &out)
{
    if (ns.digits < 1 || before < -1 || after < -1 || expp < -1 || expt < -1) return NumError::BadArgument;
    Dec d;
    if (!parseDec(text, &d)) return NumError::BadOperand1;
    roundTo(d, ns.digits);
    if (NumError e = checkRange(d); e != NumError::None) return e;

    const int64_t trigger = expt < 0 ? ns.digits : expt;
    const bool exponential =
        !d.isZero() && expp != 0 && (d.exp + d.len() > trigger || -d.exp > 2 * trigger);
    out.clear();
    if (!exponential) {
        if (after >= 0) roundToPlaces(d, after);
        appendPlain(d, after, out);
    } else {
        ExpParts p = exponentParts(d, ns.form);
        // A carry out of the mantissa (9.99 -> 10.0) moves the exponent; the
        // second pass then only drops zeros.
        while (after >= 0 && d.len() > p.intDigits + after) {
            roundTo(d, p.intDigits + after);
            p = exponentParts(d, ns.form);
        }
        appendPlain(d.neg, d.dig.data(), d.len(), p.intDigits - d.len(), after, out);
        if (p.shown == 0) {
            if (expp > 0) out.append(static_cast<size_t>(expp) + 2, ' ');
        } else {
            if (expp > 0 && decimalWidth(magnitude(p.shown)) > static_cast<size_t>(expp))
                return NumError::ExponentTooSmall;
            appendExponent(out, p.shown, expp > 0 ? static_cast<size_t>(expp) : 0);
        }
    }
    if (before >= 0) {
        const size_t point = out.find_first_of(".E ");
        const size_t intLen = point == std::string::npos ? out.size() : point;
        if (intLen > static_cast<size_t>(before)) return NumError::BeforeTooSmall;
        out.insert(0, static_cast<size_t>(before) - intLen, ' ');
    }
    return NumError::None;
}

NumError abs(std::string_view text, const NumericSettings &ns, std::string &out)
{
    if (ns.digits < 1) return NumError::BadArgument;
    Dec d;
    if (!parseDec(text, &d)) return NumError::BadOperand1;
    d.neg = false;
    return finish(d, ns, false, out);
}

NumError sign(std::string_view text, int &result)
{
    Dec d;
    if (!parseDec(text, &d)) return NumError::BadOperand1;
    result = d.isZero() ? 0 : (d.neg ? -1 : 1);
    return NumError::None;
}

NumError maxOf(const std::string_view *values, size_t count, const NumericSettings &ns, std::string &out,
               size_t &badIndex)
{
    return pickExtreme(values, count, ns, true, out, badIndex);
}

NumError minOf(const std::string_view *values, size_t count, const NumericSettings &ns, std::string &out,
               size_t &badIndex)
{
    return pickExtreme(values, count, ns, false, out, badIndex);
}

}  // namespace num
}  // namespace rexxhost
