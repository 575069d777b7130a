package org.velmora.bsf.engines.rexx;

import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import javax.script.ScriptException;

/**
 * A Rexx condition as a ScriptException: the Rexx program name and line,
 * a message as the Rexx runner prints it ("Error 42.3: ..."), the
 * RexxException as cause, and the Rexx traceback as stack frames of class
 * "rexx" ahead of the Java frames: the file is the program name, the method
 * the ::routine or ::method of the program's source that holds the line
 * (the program name for its main code, or when the source is not known).
 */
final class RexxScriptErrors {
    // The clauses of the engine's own Rexx code that call the script; their
    // frames are not the script's.
    private static final String[] ENGINE_CLAUSES = {
        "target~sendWith(message, a)", "target~callWith(a)", "target~runWith(a, vars)", ".routine~new(name, code)",
    };

    private RexxScriptErrors() {
    }

    static ScriptException toScriptException(RexxException e, String fallbackName, String source) {
        RexxProxy condition = e.getCondition();
        String program = fallbackName;
        int line = -1;
        String message = e.getMessage();
        List<StackTraceElement> frames = new ArrayList<>();
        if (condition != null) {
            try {
                program = text(condition, "PROGRAM", fallbackName);
                line = number(text(condition, "POSITION", null));
                message = message(condition, message);
                for (String entry : traceback(condition)) {
                    StackTraceElement frame = frame(entry, program, source);
                    if (frame != null) {
                        frames.add(frame);
                    }
                }
            } catch (RexxException | RuntimeException ignored) {
                // what the condition object gave stays; the cause has the rest
            }
        }
        ScriptException se = new ScriptException(message, program, line);
        se.initCause(e);
        StackTraceElement[] java = se.getStackTrace();
        List<StackTraceElement> all = new ArrayList<>(frames);
        all.addAll(List.of(java));
        se.setStackTrace(all.toArray(new StackTraceElement[0]));
        return se;
    }

    private static String message(RexxProxy condition, String fallback) throws RexxException {
        String code = text(condition, "CODE", null);
        String detail = text(condition, "MESSAGE", null);
        if (detail == null || detail.isEmpty()) {
            detail = text(condition, "ERRORTEXT", null);
        }
        if (code != null) {
            return "Error " + code + ": " + (detail == null ? "" : detail);
        }
        String name = text(condition, "CONDITION", null);
        String description = text(condition, "DESCRIPTION", null);
        if (name == null) {
            return fallback;
        }
        return name + " condition" + (description == null || description.isEmpty() ? "" : ": " + description);
    }

    private static List<String> traceback(RexxProxy condition) throws RexxException {
        List<String> lines = new ArrayList<>();
        Object tb = condition.sendMessage("AT", "TRACEBACK");
        if (!(tb instanceof RexxProxy)) {
            return lines;
        }
        try (RexxProxy array = (RexxProxy) ((RexxProxy) tb).sendMessage("MAKEARRAY")) {
            int items = Integer.parseInt((String) array.sendMessage("ITEMS"));
            for (int i = 1; i <= items; i++) {
                Object entry = array.sendMessage("AT", Integer.toString(i));
                if (entry instanceof String) {
                    lines.add((String) entry);
                }
            }
        } finally {
            ((RexxProxy) tb).close();
        }
        return lines;
    }

    /** "     3 *-* say 1/0" as a frame at line 3, or null for a line of the engine's own code. */
    static StackTraceElement frame(String entry, String program, String source) {
        int mark = entry.indexOf("*-*");
        if (mark < 0) {
            return null;
        }
        String clause = entry.substring(mark + 3).trim();
        for (String own : ENGINE_CLAUSES) {
            if (clause.endsWith(own)) {
                return null;
            }
        }
        int line = number(entry.substring(0, mark).trim());
        return line < 0 ? null : new StackTraceElement("rexx", unitAt(source, line, program), program, line);
    }

    /** The name of the last ::routine or ::method directive of source up to line, else program. */
    static String unitAt(String source, int line, String program) {
        if (source == null) {
            return program;
        }
        String unit = program;
        String[] lines = source.split("\n", -1);
        for (int i = 0; i < Math.min(line, lines.length); i++) {
            String text = lines[i].trim();
            if (!text.startsWith("::")) {
                continue;
            }
            String[] words = text.substring(2).trim().split("[\\s;]+", 3);
            String kind = words[0].toLowerCase(Locale.ROOT);
            if ((kind.equals("routine") || kind.equals("method")) && words.length > 1) {
                unit = words[1].replaceAll("^[\"']|[\"']$", "");
            }
        }
        return unit;
    }

    private static String text(RexxProxy condition, String index, String fallback) throws RexxException {
        Object value = condition.sendMessage("AT", index);
        if (value instanceof RexxProxy) {
            ((RexxProxy) value).close();
            return fallback;
        }
        return value == null ? fallback : value.toString();
    }

    private static int number(String text) {
        try {
            return text == null ? -1 : Integer.parseInt(text.trim());
        } catch (NumberFormatException e) {
            return -1;
        }
    }
}
