package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.fail;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.Before;
import org.junit.Rule;
import org.junit.Test;
import org.junit.rules.TemporaryFolder;

/**
 * The search order of the library finder, with a loader that records what
 * it is asked to load and refuses the files named "refused".
 */
public class NativeLibraryTest {
    @Rule
    public TemporaryFolder tmp = new TemporaryFolder();

    private final List<String> asked = new ArrayList<>();
    private NativeLibrary.Inputs in;
    private Path prefix;

    private void loader(String path) {
        asked.add(path);
        if (path.contains("refused")) {
            throw new UnsatisfiedLinkError(path + ": wrong ELF class");
        }
    }

    private String library(String dir) throws IOException {
        Path d = tmp.getRoot().toPath().resolve(dir);
        Files.createDirectories(d);
        return Files.createFile(d.resolve("libKorvane-64.so")).toString();
    }

    private static String maps(String path) {
        return "7f00-7f10 r-xp 00000000 08:01 1234   /usr/lib/x86_64-linux-gnu/libc.so.6\n"
            + "7f20-7f30 r-xp 00000000 08:01 5678   " + path + "\n";
    }

    @Before
    public void everyPlaceEmpty() {
        in = new NativeLibrary.Inputs();
        in.bits = "64";
        in.libraryPath = "";
        in.maps = maps("/nowhere/libKorvane-32.so");
        prefix = tmp.getRoot().toPath().resolve("prefix");
    }

    private String load() {
        return NativeLibrary.load(in, this::loader);
    }

    @Test
    public void eachPlaceInOrder() throws IOException {
        String installed = library("prefix/lib");
        Files.createDirectories(prefix.resolve("share/java"));
        in.codeSource = prefix.resolve("share/java/korvane.jar");
        assertEquals(installed, load());

        String besideJar = library("prefix/share/java");
        assertEquals(besideJar, load());

        String onPath = library("path2");
        in.libraryPath = tmp.getRoot() + "/path1" + File.pathSeparator + tmp.getRoot() + "/path2";
        assertEquals(onPath, load());

        String mapped = library("mapped dir");
        in.maps = maps(mapped);
        assertEquals(mapped, load());

        String named = library("named");
        in.property = named;
        assertEquals(named, load());
        assertEquals(List.of(installed, besideJar, onPath, mapped, named), asked);
    }

    @Test
    public void aPlaceThatFailsToLoadGivesWayToTheNext() throws IOException {
        in.property = library("refused");
        String onPath = library("path");
        in.libraryPath = tmp.getRoot() + "/path";
        assertEquals(onPath, load());
        assertEquals(List.of(in.property, onPath), asked);
    }

    @Test
    public void theFailureNamesEveryPlaceAndWhy() throws IOException {
        in.property = library("refused");
        in.libraryPath = "/no/dir";
        in.codeSource = prefix.resolve("share/java/korvane.jar");
        try {
            load();
            fail("loaded");
        } catch (UnsatisfiedLinkError e) {
            String jarDir = prefix.resolve("share/java").toString();
            assertEquals("cannot load libKorvane-64.so; tried:"
                + " 1) system property korvane.library: " + in.property + ": " + in.property + ": wrong ELF class;"
                + " 2) mapped in this process: no libKorvane-64.so in /proc/self/maps;"
                + " 3) java.library.path entry /no/dir: /no/dir/libKorvane-64.so: no such file;"
                + " 4) directory of the jar: " + jarDir + "/libKorvane-64.so: no such file;"
                + " 5) installed layout: " + prefix + "/lib/libKorvane-64.so: no such file", e.getMessage());
        }
        in.property = null;
        in.maps = null;
        in.libraryPath = "";
        in.codeSource = tmp.getRoot().toPath().resolve("classes");
        in.bits = "32";
        try {
            load();
            fail("loaded");
        } catch (UnsatisfiedLinkError e) {
            assertEquals("cannot load libKorvane-32.so; tried: 1) system property korvane.library: not set;"
                + " 2) mapped in this process: /proc/self/maps unreadable; 3) java.library.path: empty;"
                + " 4) directory of the jar: classes not loaded from a jar;"
                + " 5) installed layout: classes not loaded from a jar", e.getMessage());
        }
    }

    @Test
    public void aJarOutsideShareJavaHasNoInstalledLayout() throws IOException {
        in.codeSource = tmp.getRoot().toPath().resolve("lib/korvane.jar");
        try {
            load();
            fail("loaded");
        } catch (UnsatisfiedLinkError e) {
            String text = e.getMessage();
            assertEquals("5) installed layout: jar not in <prefix>/share/java",
                text.substring(text.indexOf("5) ")));
        }
    }

    @Test
    public void theLiveProcessMapsItsOwnFiles() throws IOException {
        // The JVM maps libjava.so; the reader finds it by name in the real maps.
        String maps = new String(Files.readAllBytes(Path.of("/proc/self/maps")));
        String found = NativeLibrary.mapped(maps, "libjava.so");
        assertEquals(true, found != null && found.startsWith("/") && new File(found).isFile());
    }
}
