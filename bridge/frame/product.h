/*
 * product.h - names the library shows to its users.
 */
#ifndef KORVANE_FRAME_PRODUCT_H
#define KORVANE_FRAME_PRODUCT_H

/* Begins every error text, printed with "%.16s". */
#define KORVANE_PREFIX "Korvane"

/* Package path of the Java peer classes (RexxAndJava, RexxProxy, ...). */
#define KORVANE_JAVA_PACKAGE "org/velmora/bsf/engines/rexx"

/* Version number and date (yyyymmdd) at the head of the version string. */
#define KORVANE_VERSION "407.20110319"

#endif /* KORVANE_FRAME_PRODUCT_H */
