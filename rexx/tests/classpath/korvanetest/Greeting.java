package korvanetest;

/** A class found only through the user's CLASSPATH. */
public class Greeting {
    private final String name;

    public Greeting(String name) {
        this.name = name;
    }

    public String greet() {
        return "Hello, " + name + ", from the CLASSPATH";
    }
}
