package org.velmora.bsf.engines.rexx;

/**
 * The bridge library's own records, counted by a test library (the system
 * property korvane.test.probe names it). Load it after the bridge: it links
 * to the copy Java loaded.
 */
final class RegistryProbe {
    static {
        System.load(System.getProperty("korvane.test.probe"));
    }

    private RegistryProbe() {
    }

    /** The Rexx object registry: objects, counts, packages, instance relation items. */
    static native int[] rexxObjectEntries(String instanceId);

    /** Thread entries, nodes and rajo records of the thread attachment registry; listed instances. */
    static native int[] bridgeRecords();
}
