import java.io.File;

/**
 * Loads the bridge library the way a Java program does, by its absolute
 * path. System.load fails with UnsatisfiedLinkError when the library or one
 * of its dependencies does not load, or when JNI_OnLoad answers a JNI
 * version the VM does not support.
 */
public final class LoadKorvane {
    public static void main(String[] args) {
        String path = new File(args[0]).getAbsolutePath();
        System.load(path);
        System.load(path); // a second load of the same library is a no-op
        System.out.println("loaded " + new File(path).getName()
                + " into a " + System.getProperty("sun.arch.data.model") + "-bit JVM");
    }
}
