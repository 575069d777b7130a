// errors.cpp - primary texts and secondary message templates of Rexx errors.
//
// Plain arrays of string literals: nothing here is constructed or destroyed at
// run time, so a thread may still format an error while the process exits.
#include "errors.h"

#include <cstddef>

namespace rexx {

namespace {

// One error number with its primary text, the general wording used when no more specific template
// applies. Each row needs a distinct `major`, because errorText returns the first match and a
// second row with the same number would never be reached.
struct Primary {
    // The search key, and not an array position. The numbering has gaps (there is no row for 12,
    // 32 or 39), so a row can't be found by indexing with the number.
    int major;
    // Points at a string literal, which lasts for the whole run. Changing this to std::string
    // would give the table a constructor and destructor to run, and formatting an error during
    // process exit relies on there being none.
    const char *text;
};

// A specific message for one (major, minor) pair, with `&1` to `&9` marking where errorMessage
// puts the caller's inserts. What each number means is settled row by row: in 88.902 `&1` is the
// argument position and `&2` the value found, while in 40.11 `&1` is the function, `&2` the
// position and `&3` the value. Moving a caller from one error to another can therefore mean
// reordering its inserts.
struct Secondary {
    // Every major number used in the secondary table also has a row in kPrimary. Keep that so when
    // adding rows, since the primary text is what errorMessage falls back on for an unknown minor
    // number.
    int major;
    // Unique only within its major number: minor 900 appears under 40, 88, 93 and 98. Zero is not
    // used by any row, because errorMessage takes a minor of 0 to mean that only the primary text
    // is wanted.
    int minor;
    // The template text, scanned byte by byte by errorMessage. A row consisting only of "&1", such
    // as 93.900, lets the caller supply the whole message as its first insert. The highest
    // placeholder used at present is `&5`, in 40.33; the scan accepts one digit, so nine inserts
    // is the limit.
    const char *text;
};

// Primary texts hold no placeholders and are returned as they stand, without passing through the
// substitution loop. Some majors, such as 22, 30 and 49, have a row here but no secondary
// templates, so their messages are always the primary text.
const Primary kPrimary[] = {
    {3, "Failure during initialization"},
    {4, "Program interrupted"},
    {5, "System resources exhausted"},
    {6, "Unmatched \"/*\" or quote"},
    {7, "WHEN or OTHERWISE expected"},
    {8, "Unexpected THEN or ELSE"},
    {9, "Unexpected WHEN or OTHERWISE"},
    {10, "Unexpected or unmatched END"},
    {11, "Control stack full"},
    {13, "Invalid character in program"},
    {14, "Incomplete DO/SELECT/IF"},
    {15, "Invalid hexadecimal or binary string"},
    {16, "Label not found"},
    {17, "Unexpected PROCEDURE"},
    {18, "THEN expected"},
    {19, "String or symbol expected"},
    {20, "Symbol expected"},
    {21, "Invalid data on end of clause"},
    {22, "Invalid character string"},
    {23, "Invalid data string"},
    {24, "Invalid TRACE request"},
    {25, "Invalid sub-keyword found"},
    {26, "Invalid whole number"},
    {27, "Invalid DO syntax"},
    {28, "Invalid LEAVE or ITERATE"},
    {29, "Environment name too long"},
    {30, "Name or string too long"},
    {31, "Name starts with number or \".\""},
    {33, "Invalid expression result"},
    {34, "Logical value not 0 or 1"},
    {35, "Invalid expression"},
    {36, "Unmatched \"(\" in expression"},
    {37, "Unexpected \",\" or \")\""},
    {38, "Invalid template or pattern"},
    {40, "Incorrect call to routine"},
    {41, "Bad arithmetic conversion"},
    {42, "Arithmetic overflow/underflow"},
    {43, "Routine not found"},
    {44, "Function or message did not return data"},
    {45, "No data specified on function RETURN"},
    {46, "Invalid variable reference"},
    {47, "Unexpected label"},
    {48, "Failure in system service"},
    {49, "Interpretation error"},
    {88, "Invalid argument"},
    {90, "External name not found"},
    {91, "No result object"},
    {93, "Incorrect call to method"},
    {97, "Object method not found"},
    {98, "Execution error"},
    {99, "Translation error"},
};

// Sorted by (major, minor) for reading; looked up linearly (errors are rare).
const Secondary kSecondary[] = {
    {3, 1, "Failure during initialization: &1"},
    {4, 1, "Program interrupted with HALT condition"},
    {5, 1, "System resources exhausted: &1"},

    {6, 1, "Unmatched comment delimiter (\"/*\")"},
    {6, 2, "Unmatched single quote (')"},
    {6, 3, "Unmatched double quote (\")"},

    {7, 1, "SELECT on line &1 requires WHEN; found \"&2\""},
    {7, 2, "SELECT on line &1 requires WHEN, OTHERWISE, or END; found \"&2\""},
    {7, 3, "All WHEN expressions of SELECT are false; OTHERWISE expected"},

    {8, 1, "THEN has no corresponding IF or WHEN clause"},
    {8, 2, "ELSE has no corresponding THEN clause"},

    {9, 1, "WHEN has no corresponding SELECT"},
    {9, 2, "OTHERWISE has no corresponding SELECT"},

    {10, 1, "END has no corresponding DO, LOOP, or SELECT"},
    {10, 2, "END corresponding to DO on line &1 must be followed by nothing or by the "
            "name of its control variable or label; found \"&2\""},
    {10, 3, "END corresponding to DO on line &1 must not be followed by a name, because "
            "the loop has no control variable or label; found \"&2\""},
    {10, 4, "END corresponding to SELECT on line &1 must be followed by nothing or by the "
            "SELECT label; found \"&2\""},
    {10, 5, "END must not immediately follow THEN"},
    {10, 6, "END must not immediately follow ELSE"},

    {11, 1, "Control stack full"},

    {13, 1, "Incorrect character in program \"&1\" ('&2'X)"},

    {14, 1, "DO instruction on line &1 requires a matching END"},
    {14, 2, "SELECT instruction on line &1 requires a matching END"},
    {14, 3, "THEN on line &1 must be followed by an instruction"},
    {14, 4, "ELSE on line &1 must be followed by an instruction"},

    {15, 1, "Incorrect location of a blank at position &1 in a hexadecimal string"},
    {15, 2, "Incorrect location of a blank at position &1 in a binary string"},
    {15, 3, "Only 0-9, a-f, A-F and blanks are valid in a hexadecimal string; found \"&1\""},
    {15, 4, "Only 0, 1 and blanks are valid in a binary string; found \"&1\""},

    {16, 1, "Label \"&1\" not found"},
    {16, 2, "Cannot SIGNAL to label \"&1\" because it is inside an IF, SELECT or DO group"},
    {16, 3, "Cannot invoke label \"&1\" because it is inside an IF, SELECT or DO group"},

    {17, 1, "PROCEDURE is valid only as the first instruction run after an internal "
            "CALL or function invocation"},

    {18, 1, "IF keyword on line &1 requires a matching THEN clause; found \"&2\""},
    {18, 2, "WHEN keyword on line &1 requires a matching THEN clause; found \"&2\""},

    {19, 1, "String or symbol expected after ADDRESS keyword; found \"&1\""},
    {19, 2, "String or symbol expected after CALL keyword; found \"&1\""},
    {19, 3, "String or symbol expected after NAME keyword; found \"&1\""},
    {19, 4, "String or symbol expected after SIGNAL keyword; found \"&1\""},
    {19, 6, "String or symbol expected after TRACE keyword; found \"&1\""},
    {19, 7, "Symbol expected in parsing pattern; found \"&1\""},
    {19, 8, "String or symbol expected as a message name after \"&1\"; found \"&2\""},

    {20, 1, "Symbol expected after &1; found \"&2\""},

    {21, 1, "Data must not follow the &1; found \"&2\""},

    {24, 1, "Invalid TRACE request \"&1\""},

    {25, 1, "CALL ON must be followed by one of the keywords ANY, ERROR, FAILURE, HALT, "
            "NOTREADY or USER; found \"&1\""},
    {25, 2, "CALL OFF must be followed by one of the keywords ANY, ERROR, FAILURE, HALT, "
            "NOTREADY or USER; found \"&1\""},
    {25, 3, "SIGNAL ON must be followed by one of the keywords ANY, ERROR, FAILURE, HALT, "
            "LOSTDIGITS, NOTREADY, NOVALUE, SYNTAX or USER; found \"&1\""},
    {25, 4, "SIGNAL OFF must be followed by one of the keywords ANY, ERROR, FAILURE, HALT, "
            "LOSTDIGITS, NOTREADY, NOVALUE, SYNTAX or USER; found \"&1\""},
    {25, 11, "NUMERIC FORM must be followed by one of the keywords ENGINEERING, SCIENTIFIC "
             "or VALUE; found \"&1\""},
    {25, 12, "PARSE must be followed by one of the keywords ARG, LINEIN, PULL, SOURCE, "
             "VALUE, VAR or VERSION; found \"&1\""},
    {25, 15, "NUMERIC must be followed by one of the keywords DIGITS, FORM or FUZZ; found \"&1\""},
    {25, 17, "PROCEDURE must be followed by the keyword EXPOSE or nothing; found \"&1\""},
    {25, 18, "Unknown or repeated FORWARD option; found \"&1\""},
    {25, 19, "GUARD must be followed by ON or OFF; found \"&1\""},
    {25, 20, "GUARD ON or GUARD OFF must be followed by WHEN or nothing; found \"&1\""},
    {25, 21, "RAISE must be followed by one of the keywords ERROR, FAILURE, HALT, LOSTDIGITS, "
             "NOTREADY, NOVALUE, PROPAGATE, SYNTAX or USER; found \"&1\""},
    {25, 22, "Unknown or repeated RAISE option; found \"&1\""},
    {25, 23, "USE must be followed by ARG or STRICT ARG; found \"&1\""},

    {26, 1, "Whole numbers must fit within the current NUMERIC DIGITS setting (&1); found \"&2\""},
    {26, 2, "Repetition count of a DO instruction must be zero or a positive whole number; "
            "found \"&1\""},
    {26, 3, "FOR value of a DO instruction must be zero or a positive whole number; found \"&1\""},
    {26, 4, "Positional pattern of a parsing template must be a whole number; found \"&1\""},
    {26, 5, "NUMERIC DIGITS value must be a positive whole number; found \"&1\""},
    {26, 6, "NUMERIC FUZZ value must be zero or a positive whole number; found \"&1\""},
    {26, 7, "Number used in a TRACE setting must be a whole number; found \"&1\""},
    {26, 8, "Operand to the right of the power operator (\"**\") must be a whole number; "
            "found \"&1\""},
    {26, 11, "Integer part of the result of a % operation needs more than &1 digits"},
    {26, 12, "Integer part of the quotient of a // operation needs more than &1 digits"},

    {27, 1, "DO keyword &1 can be specified only once"},

    {28, 1, "LEAVE specifies \"&1\", which is not the name of an enclosing DO, LOOP or SELECT"},
    {28, 2, "LEAVE is valid only within a repetitive loop"},
    {28, 3, "ITERATE specifies \"&1\", which is not the name of an enclosing repetitive loop"},
    {28, 4, "ITERATE is valid only within a repetitive loop"},

    {31, 1, "A value cannot be assigned to a number; found \"&1\""},
    {31, 2, "Variable symbol must not start with a number; found \"&1\""},
    {31, 3, "Variable symbol must not start with a \".\"; found \"&1\""},

    {33, 1, "Value of NUMERIC DIGITS (\"&1\") must be a positive whole number not above 999 "
            "and larger than NUMERIC FUZZ"},
    {33, 2, "Value of NUMERIC FUZZ (\"&1\") must be zero or a positive whole number smaller "
            "than NUMERIC DIGITS"},
    {33, 3, "Value of NUMERIC FORM must be \"ENGINEERING\" or \"SCIENTIFIC\"; found \"&1\""},

    {34, 1, "Value of expression following IF keyword must be exactly \"0\" or \"1\"; found \"&1\""},
    {34, 2, "Value of expression following WHEN keyword must be exactly \"0\" or \"1\"; "
            "found \"&1\""},
    {34, 3, "Value of expression following WHILE keyword must be exactly \"0\" or \"1\"; "
            "found \"&1\""},
    {34, 4, "Value of expression following UNTIL keyword must be exactly \"0\" or \"1\"; "
            "found \"&1\""},
    {34, 5, "Value of expression following the prefix operator \"\\\" must be exactly \"0\" or "
            "\"1\"; found \"&1\""},
    {34, 6, "Value of an operand of the logical operator \"&1\" must be exactly \"0\" or \"1\"; "
            "found \"&2\""},

    {35, 1, "Incorrect expression detected at \"&1\""},

    {36, 1, "Left parenthesis \"(\" on line &1 requires a corresponding right parenthesis \")\""},
    {36, 2, "Left bracket \"[\" on line &1 requires a corresponding right bracket \"]\""},

    {37, 1, "Unexpected \",\""},
    {37, 2, "Unmatched \")\" in expression"},
    {37, 3, "Unmatched \"]\" in expression"},

    {38, 1, "Incorrect parsing template detected at \"&1\""},
    {38, 2, "Incorrect parsing position detected at \"&1\""},
    {38, 3, "PARSE VALUE instruction requires the WITH keyword"},

    {40, 1, "External routine \"&1\" failed"},
    {40, 3, "Not enough arguments in invocation of &1; minimum expected is &2"},
    {40, 4, "Too many arguments in invocation of &1; maximum expected is &2"},
    {40, 5, "Missing argument in invocation of &1; argument &2 is required"},
    {40, 11, "Function &1 argument &2 must be a number; found \"&3\""},
    {40, 12, "Function &1 argument &2 must be a whole number; found \"&3\""},
    {40, 13, "Function &1 argument &2 must be zero or positive; found \"&3\""},
    {40, 14, "Function &1 argument &2 must be positive; found \"&3\""},
    {40, 17, "Function &1 argument &2 must be in the range 0-99; found \"&3\""},
    {40, 19, "Function &1 argument 2 (\"&2\") is not in the format described by argument 3 (\"&3\")"},
    {40, 21, "Function &1 argument &2 must not be null"},
    {40, 23, "Function &1 argument &2 must be a single character; found \"&3\""},
    {40, 24, "Function &1 argument &2 must be a binary string; found \"&3\""},
    {40, 25, "Function &1 argument &2 must be a hexadecimal string; found \"&3\""},
    {40, 26, "Function &1 argument &2 must be a valid symbol; found \"&3\""},
    {40, 28, "Function &1 argument &2 must start with one of the options \"&3\"; found \"&4\""},
    {40, 29, "Function &1 cannot convert to format \"&2\""},
    {40, 32, "RANDOM difference between argument 1 (\"&1\") and argument 2 (\"&2\") must not exceed 100000"},
    {40, 33, "Function &1 argument &2 (\"&3\") must not be greater than argument &4 (\"&5\")"},
    {40, 34, "Function &1 argument &2 (\"&3\") must not exceed the number of lines in the program (&4)"},
    {40, 35, "Function &1 argument &2 cannot be expressed as a whole number; found \"&3\""},
    {40, 38, "Function &1 argument &2 is not large enough to format \"&3\""},
    {40, 43, "Function &1 argument &2 must be a single non-alphanumeric character or the "
             "null string; found \"&3\""},
    {40, 900, "&1"},

    {41, 1, "Nonnumeric value (\"&1\") used in arithmetic operation"},
    {41, 2, "Nonnumeric value (\"&1\") used in arithmetic operation"},
    {41, 3, "Nonnumeric value (\"&1\") used with prefix operator \"&2\""},
    {41, 6, "Value of the control variable or initial expression of a DO instruction must "
            "be numeric; found \"&1\""},
    {41, 7, "Value of the TO expression of a DO instruction must be numeric; found \"&1\""},
    {41, 8, "Value of the BY expression of a DO instruction must be numeric; found \"&1\""},

    {42, 1, "Arithmetic overflow; the exponent of the result is too large"},
    {42, 2, "Arithmetic underflow; the exponent of the result is too small"},
    {42, 3, "Arithmetic overflow; divisor must not be zero"},

    {43, 1, "Could not find routine \"&1\""},
    {43, 2, "Could not find routine \"&1\" in library \"&2\""},

    {44, 1, "No data returned from function \"&1\""},

    {45, 1, "Data expected on RETURN instruction because routine \"&1\" was called as a function"},

    {46, 1, "Extra token (\"&1\") found in variable reference list"},

    {48, 1, "Failure in system service: &1"},

    {88, 900, "&1"},
    {88, 901, "Missing argument; argument &1 is required"},
    {88, 902, "Argument &1 must be a number; found \"&2\""},
    {88, 903, "Argument &1 must be a whole number; found \"&2\""},
    {88, 904, "Argument &1 must be zero or a positive whole number; found \"&2\""},
    {88, 905, "Argument &1 must be a positive whole number; found \"&2\""},
    {88, 906, "Argument &1 must be 0 or 1; found \"&2\""},
    {88, 907, "Argument &1 must have a string value; found \"&2\""},
    {88, 908, "Argument &1 must be an instance of the &2 class; found \"&3\""},
    {88, 909, "Argument &1 must be a single-dimensional array"},
    {88, 910, "Argument &1 must be a Stem object; found \"&2\""},

    {93, 900, "&1"},
    {93, 901, "Not enough arguments in method; &1 expected"},
    {93, 902, "Too many arguments in invocation of method; &1 expected"},
    {93, 903, "Missing argument in method; argument &1 is required"},
    {93, 904, "Method argument &1 must be zero or a positive whole number; found \"&2\""},
    {93, 905, "Method argument &1 must be a whole number; found \"&2\""},
    {93, 906, "Method argument &1 must be a positive whole number; found \"&2\""},
    {93, 907, "Method argument &1 must be a single-dimensional array"},
    {93, 908, "Method argument &1 must have a string value"},
    {93, 909, "Method argument &1 must be one of &2; found \"&3\""},
    {93, 910, "Method argument &1 must be 0 or 1; found \"&2\""},
    {93, 911, "Method argument &1 must be a number; found \"&2\""},
    {93, 912, "Method argument &1 must be an instance of the &2 class"},
    {93, 965, "Abstract method \"&1\" cannot be invoked"},

    {97, 1, "Object \"&1\" does not understand message \"&2\""},
    {97, 2, "Object \"&1\" cannot receive the private message \"&2\" from outside"},

    {98, 900, "&1"},
    {98, 901, "Library \"&1\" could not be loaded: &2"},
    {98, 902, "Library \"&1\" needs interpreter version &2 or later"},
    {98, 903, "Routine \"&1\" could not be found in library \"&2\""},
    {98, 904, "Could not find the ::REQUIRES file \"&1\""},
    {98, 905, "Class \"&1\" could not be found"},
    {98, 906, "The ::REQUIRES files of \"&1\" require each other"},
    {98, 907, "Class \"&1\" inherits from itself"},
    {98, 913, "Unable to convert the object to a single-dimensional array value"},

    {99, 901, "Unrecognized directive instruction; found \"&1\""},
    {99, 902, "Duplicate ::CLASS directive instruction \"&1\""},
    {99, 903, "Duplicate ::ROUTINE directive instruction \"&1\""},
    {99, 904, "Duplicate ::METHOD or ::ATTRIBUTE directive instruction \"&1\""},
    {99, 905, "::&1 directive \"&2\" must follow a ::CLASS directive"},
    {99, 906, "Executable code must not follow a ::&1 directive"},
    {99, 907, "Option &1 is given more than once on a ::&2 directive"},
    {99, 908, "Unknown keyword on a ::&1 directive; found \"&2\""},
    {99, 909, "String or symbol expected after &1; found \"&2\""},
};

}  // namespace

// Finds the primary text by a linear search on the major number. The result is never null, and
// errorMessage depends on this because it builds a std::string straight from the pointer. The text
// is static storage, so callers must not free it and may keep the pointer.
const char *errorText(int major) {
    // Iterates by reference over the whole array, whose size the range-for takes from its type, so
    // new rows need no count or end marker to be updated.
    for (const Primary &p : kPrimary)
        if (p.major == major) return p.text;
    // An unknown major number gives an empty text and not a null pointer; constructing a
    // std::string from null would be undefined behaviour.
    return "";
}

// Finds the raw template for an exact (major, minor) pair, with its placeholders still in place.
// Unlike errorText it returns null when there is no such row, which lets a caller tell a missing
// template from a text and choose a fallback.
const char *errorTemplate(int major, int minor) {
    // Both numbers have to match, as minor numbers repeat across majors. The search doesn't rely
    // on the table's sort order, so a misplaced row is still found, but of two rows with the same
    // pair only the first would ever be used.
    for (const Secondary &s : kSecondary)
        if (s.major == major && s.minor == minor) return s.text;
    // Null is the signal errorMessage tests for before it falls back to the primary text, so an
    // empty string here would turn an unknown minor number into a blank message.
    return nullptr;
}

// Builds the final message by choosing a template and copying it while replacing placeholders.
// With 40.3 and the inserts "SUBSTR" and "2", the result is "Not enough arguments in invocation of
// SUBSTR; minimum expected is 2". Surplus inserts are ignored, and the caller owns the returned
// string.
std::string errorMessage(int major, int minor, const std::vector<std::string> &inserts) {
    // A minor of 0 skips the search and goes directly to the primary text.
    const char *t = minor ? errorTemplate(major, minor) : nullptr;
    // Covers both a minor of 0 and a pair that has no row. For example, 40.999 yields "Incorrect
    // call to routine", and the inserts are dropped because primary texts have no place for them.
    // If the major is unknown as well, the message is empty.
    if (!t) return errorText(major);
    std::string out;
    // Walks the template only, never the output, so an insert that itself contains "&2" is copied
    // literally and not expanded again.
    for (const char *p = t; *p; ++p) {
        // Looking one byte ahead stays within the literal: `p[1]` is read only once `p[0]` is
        // known to be '&', so at worst it is the terminating zero, which fails the range test.
        // Only one digit is examined, so "&10" would mean insert 1 followed by a "0".
        if (p[0] == '&' && p[1] >= '1' && p[1] <= '9') {
            // Placeholders count from 1 and the vector from 0, so '1' becomes 0 and '9' becomes 8.
            // The range test above keeps the subtraction from going negative before the cast to an
            // unsigned type.
            size_t n = static_cast<size_t>(p[1] - '1');
            // A placeholder without a matching insert disappears from the message. With 97.1 and
            // the single insert "X", the text ends in `message ""`, so passing too few inserts
            // shows up as a gap and not as an out-of-range access.
            if (n < inserts.size()) out += inserts[n];
            // Steps onto the digit, and the loop's own increment then steps past it. Without this
            // the digit would be copied as ordinary text, giving "SUBSTR1" where "SUBSTR" is
            // meant.
            ++p;
        } else {
            // Everything else is copied unchanged, including an '&' that is not followed by a
            // digit from 1 to 9, so such an ampersand needs no escaping in a template.
            out += *p;
        }
    }
    return out;
}

}  // namespace rexx
