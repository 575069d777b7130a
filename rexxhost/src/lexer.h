// lexer.h - splits Rexx source into tokens for the parser.
//
// The whole source is tokenized in one pass into a flat vector.  Clause ends
// (a line end or ';') are tokens of their own; a comma that ends a line
// (blanks and comments may follow it) is a continuation and produces no token:
// the next token is simply marked as preceded by a blank.  Comments produce no
// token either and do not count as blanks (a/**/b abuts).
#ifndef REXXHOST_LEXER_H
#define REXXHOST_LEXER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"

namespace rexx {

enum class Tok : uint8_t {
    Symbol,     // any symbol: variable, constant, number, .environment
    String,     // quoted string; decoded value in TokenStream::strings
    Op,         // operator; which one is in Token::op (Sub/Add double as prefix)
    LParen, RParen, LBracket, RBracket,
    Comma,
    Colon,      // ':' (labels, ~name:scope)
    DColon,     // '::' (directives)
    Tilde,      // '~'
    DTilde,     // '~~'
    EndClause,  // ';' or a line end
    Eof,
    Error,      // lexical error; TokenStream::error says which (always last)
};

enum TokFlags : uint8_t {
    kSpaceBefore = 1,   // whitespace (or a continuation) separates it from the previous token
    kHexString = 2,     // String written '...'x
    kBinString = 4,     // String written '...'b
};

struct Token {
    uint32_t pos = 0;    // byte offset of the token's text in the source
    uint32_t len = 0;    // length of that text (quotes and x/b suffix included)
    int32_t line = 0;
    uint32_t str = 0;    // String: index into TokenStream::strings
    Tok kind = Tok::Eof;
    Op op = Op::Add;     // Op tokens: Not for '\' and its synonym; Eq for '='
    uint8_t flags = 0;
};

struct TokenStream {
    const char *src = nullptr;          // not owned; outlives the stream
    std::vector<Token> tokens;          // ends with Eof or Error
    std::vector<std::string> strings;   // decoded string literals
    SyntaxError error;                  // set when the last token is Error

    std::string_view text(const Token &t) const { return std::string_view(src + t.pos, t.len); }
};

// Tokenizes src[0, len).  Always leaves at least one token; on a lexical error
// (6.x unmatched comment or quote, 13.1 invalid character, 15.x bad hex or
// binary string) the tokens before the error are kept, followed by an Error
// token, so the parser reports whichever fault comes first in the source.
// A first line starting with "#!" is skipped.
void tokenize(const char *src, size_t len, TokenStream *out);

// Symbol character classes shared with the parser.
inline bool isSymbolChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '!' || c == '?' || c == '_';
}
inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace rexx

#endif
