package org.velmora.bsf.engines.rexx;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.Reader;
import java.io.UncheckedIOException;
import java.io.Writer;

/**
 * A script context's writer and reader as a Rexx stream: the engine puts it
 * into the instance's .output/.input (and one for the error writer into
 * .error) at every entry, so SAY, LINEIN and PULL of the code it runs use
 * the context. Only the methods those send are here.
 */
public final class ContextStreams {
    private final Writer writer;
    private final BufferedReader reader;

    ContextStreams(Writer writer, Reader reader) {
        this.writer = writer;
        this.reader = reader == null ? null
            : reader instanceof BufferedReader ? (BufferedReader) reader : new BufferedReader(reader);
    }

    /** Writes the line and a line end; answers 0, as Rexx's LINEOUT does for success. */
    public int lineout(String line) {
        return charout(line + "\n");
    }

    /** Writes the text as it is; answers the count of characters not written (0). */
    public int charout(String text) {
        if (writer == null) {
            return text.length();
        }
        try {
            writer.write(text);
            writer.flush();
            return 0;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** The next line of the reader, or the empty string at its end (a Rexx stream's NOTREADY). */
    public String linein() {
        if (reader == null) {
            return "";
        }
        try {
            String line = reader.readLine();
            return line == null ? "" : line;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** 1 while the reader has data ready, else 0. */
    public int lines() {
        try {
            return reader != null && reader.ready() ? 1 : 0;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
