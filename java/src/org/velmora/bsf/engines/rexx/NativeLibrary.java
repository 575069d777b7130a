package org.velmora.bsf.engines.rexx;

import java.io.File;
import java.io.IOException;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.CodeSource;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;

/**
 * Finds and loads the bridge library, libKorvane-<bits>.so, in one order:
 * <ol>
 * <li>the file the system property {@code korvane.library} names;</li>
 * <li>the library the process has mapped already (read from
 *     /proc/self/maps), so that Java binds to the very copy a Rexx
 *     interpreter loaded before it started this VM, never to a second copy
 *     with globals of its own;</li>
 * <li>libKorvane-<bits>.so in each entry of {@code java.library.path};</li>
 * <li>the directory of the jar this class came from;</li>
 * <li>the installed layout: the jar in {@code <prefix>/share/java}, the
 *     library in {@code <prefix>/lib}.</li>
 * </ol>
 * The first place that loads wins; when none does, the UnsatisfiedLinkError
 * names every place tried and why it failed.
 */
final class NativeLibrary {
    static final String PROPERTY = "korvane.library";

    private static String loadedFrom;

    /** What the search looks at; the tests give their own. */
    static final class Inputs {
        String property;
        String maps;
        String libraryPath;
        Path codeSource;
        String bits;

        static Inputs ofThisProcess() {
            Inputs in = new Inputs();
            in.property = System.getProperty(PROPERTY);
            in.maps = readMaps();
            in.libraryPath = System.getProperty("java.library.path", "");
            in.codeSource = codeSource();
            in.bits = System.getProperty("sun.arch.data.model", "64");
            return in;
        }
    }

    private NativeLibrary() {
    }

    /** Loads the library once per class loader; answers the file it came from. */
    static synchronized String load() {
        if (loadedFrom == null) {
            loadedFrom = load(Inputs.ofThisProcess(), System::load);
        }
        return loadedFrom;
    }

    /** The file the library was loaded from, or null before load(). */
    static synchronized String loadedFrom() {
        return loadedFrom;
    }

    static String fileName(String bits) {
        return "libKorvane-" + bits + ".so";
    }

    /** Tries each place in order with loader (System::load); answers the path that loaded. */
    static String load(Inputs in, Consumer<String> loader) {
        String name = fileName(in.bits);
        List<String> failures = new ArrayList<>();
        for (String[] place : places(in, name)) {
            String what = place[0];
            String path = place[1];
            if (path == null) {
                failures.add(what + ": " + place[2]);
                continue;
            }
            if (!new File(path).isFile()) {
                failures.add(what + ": " + path + ": no such file");
                continue;
            }
            try {
                loader.accept(path);
                return path;
            } catch (UnsatisfiedLinkError e) {
                failures.add(what + ": " + path + ": " + e.getMessage());
            }
        }
        StringBuilder text = new StringBuilder("cannot load " + name + "; tried:");
        for (int i = 0; i < failures.size(); i++) {
            text.append(' ').append(i + 1).append(") ").append(failures.get(i)).append(';');
        }
        text.setLength(text.length() - 1);
        throw new UnsatisfiedLinkError(text.toString());
    }

    /** Each place as {description, absolute path or null, why there is none}. */
    private static List<String[]> places(Inputs in, String name) {
        List<String[]> places = new ArrayList<>();
        String what = "system property " + PROPERTY;
        if (in.property == null || in.property.isEmpty()) {
            places.add(new String[] {what, null, "not set"});
        } else {
            places.add(new String[] {what, Paths.get(in.property).toAbsolutePath().toString(), null});
        }
        String mapped = mapped(in.maps, name);
        places.add(mapped != null ? new String[] {"mapped in this process", mapped, null}
            : new String[] {"mapped in this process", null,
                in.maps == null ? "/proc/self/maps unreadable" : "no " + name + " in /proc/self/maps"});
        boolean anyEntry = false;
        for (String dir : (in.libraryPath == null ? "" : in.libraryPath).split(File.pathSeparator)) {
            if (!dir.isEmpty()) {
                anyEntry = true;
                places.add(new String[] {"java.library.path entry " + dir,
                    Paths.get(dir, name).toAbsolutePath().toString(), null});
            }
        }
        if (!anyEntry) {
            places.add(new String[] {"java.library.path", null, "empty"});
        }
        Path jar = in.codeSource;
        if (jar == null || !jar.toString().endsWith(".jar")) {
            places.add(new String[] {"directory of the jar", null, "classes not loaded from a jar"});
            places.add(new String[] {"installed layout", null, "classes not loaded from a jar"});
            return places;
        }
        Path dir = jar.toAbsolutePath().getParent();
        places.add(new String[] {"directory of the jar", dir.resolve(name).toString(), null});
        if (dir.endsWith(Paths.get("share", "java")) && dir.getParent().getParent() != null) {
            places.add(new String[] {"installed layout",
                dir.getParent().getParent().resolve("lib").resolve(name).toString(), null});
        } else {
            places.add(new String[] {"installed layout", null, "jar not in <prefix>/share/java"});
        }
        return places;
    }

    /** The first mapped file named name in a /proc/self/maps text, or null. */
    static String mapped(String maps, String name) {
        if (maps == null) {
            return null;
        }
        for (String line : maps.split("\n")) {
            // address perms offset dev inode path; the path may hold blanks
            String[] fields = line.trim().split("\\s+", 6);
            if (fields.length == 6 && fields[5].startsWith("/") && fields[5].endsWith("/" + name)) {
                return fields[5];
            }
        }
        return null;
    }

    private static String readMaps() {
        try {
            return new String(Files.readAllBytes(Paths.get("/proc/self/maps")), StandardCharsets.UTF_8);
        } catch (IOException | SecurityException e) {
            return null;
        }
    }

    private static Path codeSource() {
        try {
            CodeSource source = NativeLibrary.class.getProtectionDomain().getCodeSource();
            return source == null || source.getLocation() == null ? null : Paths.get(source.getLocation().toURI());
        } catch (URISyntaxException | SecurityException | IllegalArgumentException e) {
            return null;
        }
    }
}
