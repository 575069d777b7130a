// lexer.cpp - Rexx tokenizer: comments, strings, symbols, operators, clause ends.
#include "lexer.h"

#include <cstdio>

#include "errors.h"

namespace rexx {

namespace {

bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }

bool isHexDigit(unsigned char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that passed isHexDigit. Setting bit 0x20 folds upper case onto lower, so 'F'
// becomes 'f' and gives 15.
int hexValue(unsigned char c) {
    if (isDigit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// 1e, 1.5E, .5e: what precedes a signed exponent in a number like 1.5E-3.
bool isMantissaWithE(const char *s, size_t len) {
    if (len < 2 || (s[len - 1] | 0x20) != 'e') return false;
    bool dot = false, digit = false;
    for (size_t i = 0; i + 1 < len; ++i) {
        if (isDigit(static_cast<unsigned char>(s[i]))) {
            digit = true;
        } else if (s[i] == '.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    // A lone dot before the e, as in ".e", has no digit and is no number.
    return digit;
}

// Turns the source into tokens in one forward pass. run looks at the character at p_ and hands
// over to a method that moves p_ past what it consumed, or calls fail, which ends the loop. Tokens
// are appended to out_ through emit, and the last one pushed also serves as state: lineEnd and
// clauseEnd look at it to decide about continuation and null clauses. An instance is good for one
// run, since nothing resets p_, line_ or failed_.
class Lexer {
public:
    Lexer(const char *src, size_t len, TokenStream *out) : s_(src), n_(len), out_(out) {}
    void run();

private:
    const char *s_;
    size_t n_;
    size_t p_ = 0;
    int line_ = 1;
    bool space_ = false;
    bool failed_ = false;
    TokenStream *out_;

    // Gives 0 past the end, so callers can look one or two characters ahead without a bounds
    // check. A NUL byte in the source reads the same, which is why loops test p_ against n_ as
    // well.
    unsigned char at(size_t i) const { return i < n_ ? static_cast<unsigned char>(s_[i]) : 0; }
    void emit(Tok kind, size_t start, size_t len, Op op = Op::Add, uint8_t flags = 0);
    void fail(int code, int subcode, int line, std::vector<std::string> inserts);
    void lineEnd();
    void clauseEnd(size_t start, size_t len);
    void skipBlockComment();
    void skipLineComment();
    void lexString();
    bool decodeHex(const std::string &raw, std::string *out, int line);
    bool decodeBinary(const std::string &raw, std::string *out, int line);
    bool checkGroups(const std::string &raw, bool hex, std::string *digits, int line);
    void lexSymbol();
    void lexOperator();
    void lexNot(size_t width);
    void invalidChar(unsigned char c);
};

void Lexer::emit(Tok kind, size_t start, size_t len, Op op, uint8_t flags) {
    Token t;
    t.pos = static_cast<uint32_t>(start);
    t.len = static_cast<uint32_t>(len);
    t.line = line_;
    t.kind = kind;
    t.op = op;
    t.flags = static_cast<uint8_t>(flags | (space_ ? kSpaceBefore : 0));
    out_->tokens.push_back(t);
    space_ = false;
}

// Records the error and ends the token list with a zero-length Error token at p_, so a caller that
// wants another position must set p_ first. emit stamps the current line_, hence the overwrite
// afterwards: an unclosed comment is reported at the line where it began. Callers must return at
// once, as run only checks failed_ between tokens.
void Lexer::fail(int code, int subcode, int line, std::vector<std::string> inserts) {
    out_->error.code = code;
    out_->error.subcode = subcode;
    out_->error.line = line;
    out_->error.message = errorMessage(code, subcode, inserts);
    emit(Tok::Error, p_, 0);
    out_->tokens.back().line = line;
    failed_ = true;
}

// A line end closes the clause, unless the line's last token is a comma:
// then the comma is dropped and the clause goes on, as if after a blank.
void Lexer::lineEnd() {
    auto &toks = out_->tokens;
    // Blanks and comments emit no token, so a comma still counts as last when they follow it on
    // the line. Only one comma goes, and a blank line after it does close the clause, because the
    // comma is no longer there.
    if (!toks.empty() && toks.back().kind == Tok::Comma) {
        toks.pop_back();
        space_ = true;
    } else {
        clauseEnd(p_, 0);
    }
    // Counted after clauseEnd, so the EndClause token carries the number of the line it ends.
    ++line_;
    ++p_;
}

void Lexer::clauseEnd(size_t start, size_t len) {
    auto &toks = out_->tokens;
    space_ = false;
    if (toks.empty() || toks.back().kind == Tok::EndClause) return;  // null clause
    emit(Tok::EndClause, start, len);
}

void Lexer::skipBlockComment() {
    int startLine = line_;
    int depth = 0;
    while (p_ < n_) {
        char c = s_[p_];
        if (c == '/' && at(p_ + 1) == '*') {
            ++depth;
            p_ += 2;
        } else if (c == '*' && at(p_ + 1) == '/') {
            p_ += 2;
            if (--depth == 0) return;
        } else {
            if (c == '\n') ++line_;
            ++p_;
        }
    }
    fail(6, 1, startLine, {});
}

// Stops on the newline without consuming it, so that lineEnd still closes the clause and counts
// the line.
void Lexer::skipLineComment() {
    while (p_ < n_ && s_[p_] != '\n') ++p_;
}

void Lexer::lexString() {
    const char quote = s_[p_];
    const size_t start = p_;
    std::string value;
    ++p_;
    for (;;) {
        size_t seg = p_;
        while (p_ < n_ && s_[p_] != quote && s_[p_] != '\n') ++p_;
        if (p_ >= n_ || s_[p_] == '\n') {
            // A string may not run past its line. Going back to the opening quote makes the Error
            // token point there.
            p_ = start;
            fail(6, quote == '\'' ? 2 : 3, line_, {});
            return;
        }
        value.append(s_ + seg, p_ - seg);
        ++p_;
        if (at(p_) != static_cast<unsigned char>(quote)) break;
        value += quote;  // doubled quote stands for one
        ++p_;
    }
    uint8_t flags = 0;
    unsigned char suffix = at(p_) | 0x20;
    // The x or b is a suffix only if no symbol character follows. In 'a'xyz the string is plain
    // and xyz is lexed as a symbol.
    if ((suffix == 'x' || suffix == 'b') && !isSymbolChar(at(p_ + 1))) {
        std::string decoded;
        bool ok = suffix == 'x' ? decodeHex(value, &decoded, line_) : decodeBinary(value, &decoded, line_);
        if (!ok) return;
        value.swap(decoded);
        flags = suffix == 'x' ? kHexString : kBinString;
        ++p_;
    }
    emit(Tok::String, start, p_ - start, Op::Add, flags);
    // The token's position and length cover the raw text with quotes and suffix, while str indexes
    // the decoded value. The index is taken before the push, so it names the slot about to be
    // filled.
    out_->tokens.back().str = static_cast<uint32_t>(out_->strings.size());
    out_->strings.push_back(std::move(value));
}

// Blanks may only separate groups of digits: not lead or trail, and every
// group after the first is whole bytes (hex) or nibbles (binary).
bool Lexer::checkGroups(const std::string &raw, bool hex, std::string *digits, int line) {
    const int blankSub = hex ? 1 : 2;
    const size_t unit = hex ? 2 : 4;
    size_t groupLen = 0;
    bool firstGroup = true;
    size_t lastBlank = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (isBlank(c)) {
            if (i == 0 || i + 1 == raw.size()) {
                // Positions in these messages count from 1 within the string's contents.
                fail(15, blankSub, line, {std::to_string(i + 1)});
                return false;
            }
            if (groupLen == 0) continue;  // a run of blanks is one separator
            // The first group may have any length, since the decoders pad it on the left. A bad
            // later group is reported by the blank before it: in "12 345 67" the group 345 fails
            // with position 3.
            if (!firstGroup && groupLen % unit) {
                fail(15, blankSub, line, {std::to_string(lastBlank + 1)});
                return false;
            }
            firstGroup = false;
            groupLen = 0;
            lastBlank = i;
            continue;
        }
        bool valid = hex ? isHexDigit(c) : (c == '0' || c == '1');
        if (!valid) {
            fail(15, hex ? 3 : 4, line, {std::string(1, static_cast<char>(c))});
            return false;
        }
        *digits += static_cast<char>(c);
        ++groupLen;
    }
    // The last group has no blank after it, so it is checked here. Empty contents pass and decode
    // to an empty string.
    if (!firstGroup && groupLen % unit) {
        fail(15, blankSub, line, {std::to_string(lastBlank + 1)});
        return false;
    }
    return true;
}

bool Lexer::decodeHex(const std::string &raw, std::string *out, int line) {
    std::string digits;
    if (!checkGroups(raw, true, &digits, line)) return false;
    // Pads to whole bytes on the left, so 'ABC'x becomes 0ABC and gives the bytes 0A and BC.
    if (digits.size() % 2) digits.insert(digits.begin(), '0');
    out->reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        int v = hexValue(static_cast<unsigned char>(digits[i])) * 16 +
                hexValue(static_cast<unsigned char>(digits[i + 1]));
        *out += static_cast<char>(v);
    }
    return true;
}

bool Lexer::decodeBinary(const std::string &raw, std::string *out, int line) {
    std::string digits;
    if (!checkGroups(raw, false, &digits, line)) return false;
    // Same padding to eight digits: '1 0001'b becomes 00010001, the single byte 11 in hex.
    if (digits.size() % 8) digits.insert(0, 8 - digits.size() % 8, '0');
    out->reserve(digits.size() / 8);
    for (size_t i = 0; i < digits.size(); i += 8) {
        int v = 0;
        for (size_t j = 0; j < 8; ++j) v = v * 2 + (digits[i + j] - '0');
        *out += static_cast<char>(v);
    }
    return true;
}

void Lexer::lexSymbol() {
    const size_t start = p_;
    while (p_ < n_ && isSymbolChar(at(p_))) ++p_;
    bool numeric = isDigit(at(start)) || (at(start) == '.' && isDigit(at(start + 1)));
    // The symbol scan stops at a sign, so 1.5E-3 arrives here as 1.5E and is extended over the
    // sign and the digits. Without a digit after the sign, or with a name such as ABCE-3, the sign
    // stays a separate operator.
    if (numeric && (at(p_) == '+' || at(p_) == '-') && isDigit(at(p_ + 1)) &&
        isMantissaWithE(s_ + start, p_ - start)) {
        p_ += 2;
        while (p_ < n_ && isDigit(at(p_))) ++p_;
    }
    emit(Tok::Symbol, start, p_ - start);
}

// '\' (or the not sign) alone, or as the first part of \= \== \> \>> \< \<<.
void Lexer::lexNot(size_t width) {
    // The width is the byte length of the not sign itself: 1 for the backslash or Latin-1 form, 2
    // for UTF-8. A negated comparison is stored as its opposite, so \> becomes Le and \<< becomes
    // StrictGe.
    const size_t start = p_;
    size_t q = p_ + width;
    unsigned char c1 = at(q), c2 = at(q + 1);
    Op op = Op::Not;
    size_t len = width;
    if (c1 == '=') {
        op = c2 == '=' ? Op::StrictNe : Op::Ne;
        len += c2 == '=' ? 2 : 1;
    } else if (c1 == '>') {
        op = c2 == '>' ? Op::StrictLe : Op::Le;
        len += c2 == '>' ? 2 : 1;
    } else if (c1 == '<') {
        op = c2 == '<' ? Op::StrictGe : Op::Ge;
        len += c2 == '<' ? 2 : 1;
    }
    p_ += len;
    emit(Tok::Op, start, len, op);
}

// p_ is still on the offending byte, so the Error token points at it. The message gets the byte
// both as it is and as two hex digits.
void Lexer::invalidChar(unsigned char c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", c);
    fail(13, 1, line_, {std::string(1, static_cast<char>(c)), hex});
}

void Lexer::lexOperator() {
    const size_t start = p_;
    // Read as unsigned, since the cases 0xAC and 0xC2 would not match a negative char.
    const unsigned char c = at(p_), c1 = at(p_ + 1), c2 = at(p_ + 2);
    Tok kind = Tok::Op;
    Op op = Op::Add;
    size_t len = 1;
    switch (c) {
    case '+': op = Op::Add; break;
    case '*': if (c1 == '*') { op = Op::Pow; len = 2; } else { op = Op::Mul; } break;
    case '%': op = Op::IntDiv; break;
    case '|': if (c1 == '|') { op = Op::Concat; len = 2; } else { op = Op::Or; } break;
    case '&': if (c1 == '&') { op = Op::Xor; len = 2; } else { op = Op::And; } break;
    case '=': if (c1 == '=') { op = Op::StrictEq; len = 2; } else { op = Op::Eq; } break;
    case '>':
        // Longer operators are tested first, otherwise >>= would be split after >>. Division,
        // remainder and minus are not handled here, because run must first tell them from
        // comments.
        if (c1 == '>' && c2 == '=') { op = Op::StrictGe; len = 3; }
        else if (c1 == '>') { op = Op::StrictGt; len = 2; }
        else if (c1 == '=') { op = Op::Ge; len = 2; }
        else if (c1 == '<') { op = Op::Ne; len = 2; }
        else { op = Op::Gt; }
        break;
    case '<':
        if (c1 == '<' && c2 == '=') { op = Op::StrictLe; len = 3; }
        else if (c1 == '<') { op = Op::StrictLt; len = 2; }
        else if (c1 == '=') { op = Op::Le; len = 2; }
        else if (c1 == '>') { op = Op::Ne; len = 2; }
        else { op = Op::Lt; }
        break;
    case '\\': case 0xAC: lexNot(1); return;            // 0xAC: the not sign in Latin-1
    case 0xC2: if (c1 == 0xAC) { lexNot(2); return; }  // ... and in UTF-8
        invalidChar(c);
        return;
    case '(': kind = Tok::LParen; break;
    case ')': kind = Tok::RParen; break;
    case '[': kind = Tok::LBracket; break;
    case ']': kind = Tok::RBracket; break;
    case ',': kind = Tok::Comma; break;
    case ':': if (c1 == ':') { kind = Tok::DColon; len = 2; } else { kind = Tok::Colon; } break;
    case '~': if (c1 == '~') { kind = Tok::DTilde; len = 2; } else { kind = Tok::Tilde; } break;
    default:
        invalidChar(c);
        return;
    }
    p_ += len;
    emit(kind, start, len, op);
}

void Lexer::run() {
    out_->tokens.reserve(n_ / 4 + 8);
    // The newline after a #! line is left for lineEnd, so line numbers stay right. With no tokens
    // yet, no EndClause results.
    if (n_ >= 2 && s_[0] == '#' && s_[1] == '!') skipLineComment();
    while (p_ < n_ && !failed_) {
        switch (s_[p_]) {
        // Carriage return counts as a blank, so CRLF line ends act like plain newlines, also after
        // a continuation comma.
        case ' ': case '\t': case '\r': case '\f': case '\v':
            space_ = true;
            ++p_;
            break;
        case '\n':
            lineEnd();
            break;
        case ';':
            // Unlike a newline, a semicolon does not drop a comma before it.
            clauseEnd(p_, 1);
            ++p_;
            break;
        case '/':
            if (at(p_ + 1) == '*') {
                skipBlockComment();
            } else if (at(p_ + 1) == '/') {
                // A double slash is the remainder operator, not a comment.
                emit(Tok::Op, p_, 2, Op::Rem);
                p_ += 2;
            } else {
                emit(Tok::Op, p_, 1, Op::Div);
                ++p_;
            }
            break;
        case '-':
            // Two minus signs always start a comment, so a--1 is just a.
            if (at(p_ + 1) == '-') {
                skipLineComment();
            } else {
                emit(Tok::Op, p_, 1, Op::Sub);
                ++p_;
            }
            break;
        case '\'': case '"':
            lexString();
            break;
        default:
            if (isSymbolChar(at(p_))) lexSymbol();
            else lexOperator();
        }
    }
    // After a failure the list ends with the Error token and gets no Eof.
    if (failed_) return;
    // Drops a continuation comma on a last line that has no newline. Such a line gets no EndClause
    // either, so a reader must also take Eof as the end of a clause.
    if (!out_->tokens.empty() && out_->tokens.back().kind == Tok::Comma) out_->tokens.pop_back();
    emit(Tok::Eof, n_, 0);
}

}  // namespace

void tokenize(const char *src, size_t len, TokenStream *out) {
    out->src = src;
    out->tokens.clear();
    out->strings.clear();
    out->error = SyntaxError();
    if (len > UINT32_MAX) {
        out->error = SyntaxError{5, 1, 0, errorMessage(5, 1, {"source larger than 4 GB"})};
        out->tokens.push_back(Token{0, 0, 0, 0, Tok::Error, Op::Add, 0});
        return;
    }
    Lexer(src, len, out).run();
}

}  // namespace rexx
