package org.velmora.bsf.engines.rexx;

import java.math.BigDecimal;
import java.util.regex.Pattern;

/**
 * What a Rexx string argument can become: the number, character and boolean
 * kinds it allows, as bits, and the conversion to a parameter type. The
 * kinds are part of the overload cache's argument shape.
 */
final class TextValue {
    static final int BYTE = 1;
    static final int SHORT = 2;
    static final int INT = 4;
    static final int LONG = 8;
    static final int NUMBER = 16;
    static final int FLOAT = 32;
    static final int CHAR = 64;
    static final int BOOLEAN = 128;

    // Rexx's form of a number; blanks around it are allowed.
    private static final Pattern NUMBER_FORM =
        Pattern.compile("[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?");

    private TextValue() {
    }

    /** The kinds text allows, a combination of the bits above. */
    static int kinds(String text) {
        int kinds = 0;
        if (text.length() == 1) {
            kinds |= CHAR;
        }
        if (isBoolean(text)) {
            kinds |= BOOLEAN;
        }
        if (isPlainInteger(text)) {
            return kinds | NUMBER | FLOAT | integerKinds(Long.parseLong(text));
        }
        BigDecimal number = number(text);
        if (number != null) {
            kinds |= numberKinds(number);
        }
        return kinds;
    }

    private static boolean isBoolean(String text) {
        return text.equals("1") || text.equals("0")
            || text.equalsIgnoreCase("true") || text.equalsIgnoreCase("false");
    }

    /** The number text holds, or null when it is not one. */
    static BigDecimal number(String text) {
        String t = text.strip();
        if (t.isEmpty() || t.length() > 400 || !startsLikeNumber(t.charAt(0))
            || !NUMBER_FORM.matcher(t).matches()) {
            return null;
        }
        try {
            return new BigDecimal(t.startsWith("+") ? t.substring(1) : t);
        } catch (NumberFormatException | ArithmeticException tooLarge) {
            return null;  // an exponent beyond BigDecimal's range
        }
    }

    /** Up to 18 digits with an optional sign and nothing else: the common case, parsed directly. */
    private static boolean isPlainInteger(String text) {
        int n = text.length();
        int i = n > 0 && (text.charAt(0) == '-' || text.charAt(0) == '+') ? 1 : 0;
        if (n == i || n - i > 18) {
            return false;
        }
        for (; i < n; i++) {
            char c = text.charAt(i);
            if (c < '0' || c > '9') {
                return false;
            }
        }
        return true;
    }

    private static int integerKinds(long value) {
        int kinds = LONG;
        if (value == (int) value) {
            kinds |= INT;
        }
        if (value == (short) value) {
            kinds |= SHORT;
        }
        if (value == (byte) value) {
            kinds |= BYTE;
        }
        return kinds;
    }

    // Most text is no number; this spares it the pattern.
    private static boolean startsLikeNumber(char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    }

    private static int numberKinds(BigDecimal number) {
        int kinds = 0;
        double d = number.doubleValue();
        if (!Double.isInfinite(d)) {
            kinds |= NUMBER;
            if (!Float.isInfinite((float) d)) {
                kinds |= FLOAT;
            }
        }
        // An integer has no fraction; a huge exponent is not one we can hold.
        if (number.signum() == 0) {
            return kinds | BYTE | SHORT | INT | LONG;
        }
        if (number.precision() - number.scale() > 19) {
            return kinds;
        }
        BigDecimal stripped = number.stripTrailingZeros();
        if (stripped.scale() > 0) {
            return kinds;
        }
        long value;
        try {
            value = stripped.longValueExact();
        } catch (ArithmeticException outOfRange) {
            return kinds;
        }
        return kinds | integerKinds(value);
    }

    /** The score of a text with these kinds for parameter type, 0 when it does not convert. */
    static int score(int kinds, Class<?> type) {
        if (type == String.class) {
            return Overloads.SCORE_STRING;
        }
        if (type == Object.class) {
            return Overloads.SCORE_OBJECT;
        }
        if (type.isAssignableFrom(String.class)) {
            return Overloads.SCORE_STRING_SUPERTYPE;
        }
        if (type == int.class || type == Integer.class) {
            return (kinds & INT) != 0 ? 45 : 0;
        }
        if (type == short.class || type == Short.class) {
            return (kinds & SHORT) != 0 ? 44 : 0;
        }
        if (type == byte.class || type == Byte.class) {
            return (kinds & BYTE) != 0 ? 43 : 0;
        }
        if (type == long.class || type == Long.class) {
            return (kinds & LONG) != 0 ? 40 : 0;
        }
        if (type == double.class || type == Double.class) {
            return (kinds & NUMBER) != 0 ? 35 : 0;
        }
        if (type == float.class || type == Float.class) {
            return (kinds & FLOAT) != 0 ? 34 : 0;
        }
        if (type == char.class || type == Character.class) {
            return (kinds & CHAR) != 0 ? 30 : 0;
        }
        if (type == boolean.class || type == Boolean.class) {
            return (kinds & BOOLEAN) != 0 ? 25 : 0;
        }
        return 0;
    }

    /**
     * text as a value of type; the caller has checked that it converts
     * (score above 0). Throws IllegalArgumentException when it does not.
     */
    static Object convert(String text, Class<?> type) {
        if (type.isAssignableFrom(String.class)) {
            return text;
        }
        int kinds = kinds(text);
        if (score(kinds, type) == 0) {
            throw new IllegalArgumentException("cannot convert \"" + text + "\" to " + type.getName());
        }
        if (type == char.class || type == Character.class) {
            return text.charAt(0);
        }
        if (type == boolean.class || type == Boolean.class) {
            return text.equals("1") || text.equalsIgnoreCase("true");
        }
        if (isPlainInteger(text)) {
            return integer(Long.parseLong(text), type);
        }
        BigDecimal number = number(text);
        if (type == double.class || type == Double.class) {
            return number.doubleValue();
        }
        if (type == float.class || type == Float.class) {
            return number.floatValue();
        }
        return integer(number.stripTrailingZeros().longValueExact(), type);
    }

    /** An integer that fits type as a value of that numeric type. */
    private static Object integer(long value, Class<?> type) {
        if (type == double.class || type == Double.class) {
            return (double) value;
        }
        if (type == float.class || type == Float.class) {
            return (float) value;
        }
        if (type == int.class || type == Integer.class) {
            return (int) value;
        }
        if (type == short.class || type == Short.class) {
            return (short) value;
        }
        if (type == byte.class || type == Byte.class) {
            return (byte) value;
        }
        return value;
    }
}
