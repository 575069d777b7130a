/*
 * rexxapi.h - the native API of the rexxhost Rexx runtime.
 *
 * Native code reaches the interpreter through three context records, each a
 * small struct whose member functions forward to a function table:
 *
 *   RexxInstance       one interpreter instance (AttachThread, Halt, Terminate)
 *   RexxThreadContext  one thread's attachment to an instance; objects made
 *                      through it live until the context is detached
 *   RexxCallContext    the context of one call of a native routine; objects
 *                      made through it live until the routine returns
 *
 * Threads.  The runtime has one global interpreter lock.  Rexx code runs with
 * the lock held and hands it to other threads between clauses; a native
 * routine runs WITHOUT the lock, and every API call below takes it for its own
 * duration.  So a native routine that blocks (waiting for Java, say) never
 * stops other threads from running Rexx code or calling the API.  Reference
 * counts are only changed under the lock.  Reading a string the caller holds
 * (IsString, StringLength, StringData, ObjectToStringValue of a string) takes
 * no lock: its text cannot change while it is referenced from native code.
 *
 * Conditions.  API calls that run Rexx code (SendMessage*, ObjectToString,
 * CallProgram, CallRoutine, LoadPackage*, NewRoutine ...) never unwind through
 * native code: a condition raised by that code is trapped and left pending on
 * the thread context (CheckCondition/GetConditionInfo/ClearCondition).  A
 * pending condition does not stop later API calls from working.  When a native
 * routine returns while a condition is pending on its call context, the
 * condition is raised in the Rexx caller and the routine's result is dropped.
 *
 * Names.  Message names, class names and variable names are case-insensitive.
 * A NULL object passed as a message argument counts as an omitted argument.
 */
#ifndef REXXHOST_REXXAPI_H
#define REXXHOST_REXXAPI_H

#include <stddef.h>
#include <stdint.h>

/* ------------------------------------------------------------------ */
/* Scalar types                                                        */
/* ------------------------------------------------------------------ */

typedef size_t logical_t;          /* 0 false, anything else true */
typedef const char *CSTRING;       /* zero-terminated text */
typedef intptr_t wholenumber_t;    /* pointer-width signed whole number */
typedef uintptr_t stringsize_t;
typedef int RexxReturnCode;

/* ------------------------------------------------------------------ */
/* Object handles.  Opaque; the C++ inheritance only lets a specific   */
/* handle be passed where RexxObjectPtr is expected.                   */
/* ------------------------------------------------------------------ */

#ifdef __cplusplus
struct _RexxObjectHandle {};
struct _RexxStringHandle : _RexxObjectHandle {};
struct _RexxArrayHandle : _RexxObjectHandle {};
struct _RexxStemHandle : _RexxObjectHandle {};
struct _RexxDirectoryHandle : _RexxObjectHandle {};
struct _RexxClassHandle : _RexxObjectHandle {};
struct _RexxPackageHandle : _RexxObjectHandle {};
struct _RexxRoutineHandle : _RexxObjectHandle {};
struct _RexxMethodHandle : _RexxObjectHandle {};
#else
struct _RexxObjectHandle;
#define _RexxStringHandle _RexxObjectHandle
#define _RexxArrayHandle _RexxObjectHandle
#define _RexxStemHandle _RexxObjectHandle
#define _RexxDirectoryHandle _RexxObjectHandle
#define _RexxClassHandle _RexxObjectHandle
#define _RexxPackageHandle _RexxObjectHandle
#define _RexxRoutineHandle _RexxObjectHandle
#define _RexxMethodHandle _RexxObjectHandle
#endif

typedef struct _RexxObjectHandle *RexxObjectPtr;
typedef struct _RexxStringHandle *RexxStringObject;
typedef struct _RexxArrayHandle *RexxArrayObject;
typedef struct _RexxStemHandle *RexxStemObject;
typedef struct _RexxDirectoryHandle *RexxDirectoryObject;
typedef struct _RexxClassHandle *RexxClassObject;
typedef struct _RexxPackageHandle *RexxPackageObject;
typedef struct _RexxRoutineHandle *RexxRoutineObject;
typedef struct _RexxMethodHandle *RexxMethodObject;

/* ------------------------------------------------------------------ */
/* Versions                                                            */
/* ------------------------------------------------------------------ */

#define REXX_INTERPRETER_VERSION 0x00040100 /* interface level 4.1.0 */
#define REXX_PACKAGE_API_NO 20081030        /* package record layout */

/* ------------------------------------------------------------------ */
/* Typed routines                                                      */
/* ------------------------------------------------------------------ */

/* Argument and result type codes of a typed routine's signature. */
#define RXARG_END 0          /* closes a signature */
#define RXARG_ARGLIST 2      /* RexxArrayObject: all arguments of the call */
#define RXARG_OBJECT 11      /* RexxObjectPtr: any object */
#define RXARG_CSTRING 15     /* CSTRING: the argument's string value */
#define RXARG_STRING 17      /* RexxStringObject */
#define RXARG_LOGICAL 30     /* logical_t from "1"/"0" (or .true/.false) */
#define RXARG_STEM 32        /* RexxStemObject (a stem variable s. passes its Stem) */
#define RXARG_SIZE 33        /* size_t: a whole number >= 0 */
#define RXARG_OPTIONAL 0x8000 /* added to an argument code: may be omitted */

/* One slot of a typed routine's argument vector.  Slot 0 receives the
 * result; slots 1..n hold the arguments.  The runtime sets `exists` for each
 * argument slot: 1 when the caller passed that argument, 0 when it was
 * omitted (then `value` is zero).  For slot 0 the routine sets `value` and
 * `type` to its result type; a NULL object (or, for RXARG_CSTRING, a NULL
 * text) means "no value". */
typedef struct {
    union {
        RexxObjectPtr value_RexxObjectPtr;
        RexxArrayObject value_RexxArrayObject;
        CSTRING value_CSTRING;
        RexxStringObject value_RexxStringObject;
        logical_t value_logical_t;
        RexxStemObject value_RexxStemObject;
        size_t value_size_t;
        wholenumber_t value_wholenumber_t;
    } value;
    uint16_t type;
    uint16_t exists;
} ValueDescriptor;

struct RexxCallContext_;
struct RexxThreadContext_;
struct RexxInstance_;
typedef struct RexxCallContext_ RexxCallContext;
typedef struct RexxThreadContext_ RexxThreadContext;
typedef struct RexxInstance_ RexxInstance;

/* A typed routine's entry.  Called with arguments == NULL it returns its
 * signature: the result code, then one code per argument, then RXARG_END.
 * Called with a vector it stores the result in slot 0 and returns NULL. */
typedef uint16_t *(*RexxRoutineEntryPoint)(RexxCallContext *context, ValueDescriptor *arguments);

/* Called once per instance that loads (or registers) the package, and when
 * the last such instance ends (or at process exit), with a thread context of
 * that instance. */
typedef void (*RexxPackageLoader)(RexxThreadContext *context);
typedef void (*RexxPackageUnloader)(RexxThreadContext *context);

#define ROUTINE_TYPED_STYLE 1

typedef struct {
    int style;              /* ROUTINE_TYPED_STYLE */
    int reserved1;
    CSTRING name;           /* routine name as Rexx calls it (any case) */
    void *entryPoint;       /* a RexxRoutineEntryPoint */
    int reserved2;
    int reserved3;
} RexxRoutineEntry;         /* a table of these ends with an all-zero record */

typedef struct {
    int style;
    int reserved1;
    CSTRING name;
    void *entryPoint;
    int reserved2;
    int reserved3;
} RexxMethodEntry;          /* native methods: declared for layout, not supported */

typedef struct {
    int size;                    /* sizeof(RexxPackageEntry) */
    int apiVersion;              /* REXX_PACKAGE_API_NO */
    int requiredVersion;         /* lowest interpreter version, e.g. 0x00040100 */
    CSTRING packageName;
    CSTRING packageVersion;
    RexxPackageLoader loader;    /* may be NULL */
    RexxPackageUnloader unloader;/* may be NULL */
    RexxRoutineEntry *routines;  /* may be NULL */
    RexxMethodEntry *methods;    /* may be NULL */
} RexxPackageEntry;

/* The function a native library exports so that `::requires "x" LIBRARY`
 * finds its package record. */
typedef RexxPackageEntry *(*RexxGetPackageFunction)(void);

/* ------------------------------------------------------------------ */
/* Instance creation options                                           */
/* ------------------------------------------------------------------ */

/* Option "RegisterLibrary": value.pointer -> RexxLibraryPackage.  The package
 *   is known to the instance under `registeredName`; `::requires "name"
 *   LIBRARY` in that instance finds it before any library file.  Its loader
 *   runs for the instance at creation.
 * Option "ExternalCallPathExt": value.string, comma-separated extensions
 *   (".rxj,.rxo") tried, in order, after the plain name when a program file
 *   is searched, before ".rex" and ".cls". */
typedef struct {
    CSTRING registeredName;
    RexxPackageEntry *table;
} RexxLibraryPackage;

typedef struct {
    CSTRING optionName;     /* NULL ends the option list */
    union {
        const void *pointer;
        CSTRING string;
        wholenumber_t number;
    } value;
} RexxOption;

#define REGISTER_LIBRARY "RegisterLibrary"
#define EXTERNAL_CALL_PATH_EXT "ExternalCallPathExt"

/* ------------------------------------------------------------------ */
/* Conditions                                                          */
/* ------------------------------------------------------------------ */

/* The fields of a condition object, decoded by DecodeConditionInfo.  The
 * string fields are NULL when the condition has no such entry; they live as
 * long as the condition object. */
typedef struct {
    wholenumber_t code;            /* SYNTAX: error code * 1000 + subcode (40900) */
    wholenumber_t rc;              /* SYNTAX: major error number (40) */
    size_t position;               /* line number of the failing clause */
    RexxStringObject conditionName;/* "SYNTAX", "HALT", ... */
    RexxStringObject message;      /* secondary message, inserts filled in */
    RexxStringObject errortext;    /* primary error text */
    RexxStringObject program;      /* program name */
    RexxStringObject description;
} RexxCondition;

/* ------------------------------------------------------------------ */
/* Function tables                                                     */
/* ------------------------------------------------------------------ */

typedef struct {
    wholenumber_t interfaceVersion;
    void (*Terminate)(RexxInstance *);
    logical_t (*AttachThread)(RexxInstance *, RexxThreadContext **);
    void (*Halt)(RexxInstance *);
    size_t (*InterpreterVersion)(RexxInstance *);
} RexxInstanceFunctions;

typedef struct {
    wholenumber_t interfaceVersion;
    void (*DetachThread)(RexxThreadContext *);
    RexxObjectPtr (*SendMessage)(RexxThreadContext *, RexxObjectPtr, CSTRING, RexxArrayObject);
    RexxObjectPtr (*SendMessage0)(RexxThreadContext *, RexxObjectPtr, CSTRING);
    RexxObjectPtr (*SendMessage1)(RexxThreadContext *, RexxObjectPtr, CSTRING, RexxObjectPtr);
    RexxObjectPtr (*SendMessage2)(RexxThreadContext *, RexxObjectPtr, CSTRING, RexxObjectPtr, RexxObjectPtr);
    logical_t (*IsOfType)(RexxThreadContext *, RexxObjectPtr, CSTRING);
    logical_t (*IsInstanceOf)(RexxThreadContext *, RexxObjectPtr, RexxClassObject);
    logical_t (*HasMethod)(RexxThreadContext *, RexxObjectPtr, CSTRING);
    logical_t (*IsString)(RexxThreadContext *, RexxObjectPtr);
    logical_t (*IsArray)(RexxThreadContext *, RexxObjectPtr);
    logical_t (*IsDirectory)(RexxThreadContext *, RexxObjectPtr);
    logical_t (*IsStem)(RexxThreadContext *, RexxObjectPtr);
    RexxStringObject (*ObjectToString)(RexxThreadContext *, RexxObjectPtr);
    CSTRING (*ObjectToStringValue)(RexxThreadContext *, RexxObjectPtr);
    size_t (*StringLength)(RexxThreadContext *, RexxStringObject);
    CSTRING (*StringData)(RexxThreadContext *, RexxStringObject);
    RexxStringObject (*NewString)(RexxThreadContext *, const char *, size_t);
    RexxStringObject (*NewStringFromAsciiz)(RexxThreadContext *, CSTRING);
    RexxObjectPtr (*Int32ToObject)(RexxThreadContext *, int32_t);
    logical_t (*ObjectToInt32)(RexxThreadContext *, RexxObjectPtr, int32_t *);
    RexxObjectPtr (*WholeNumberToObject)(RexxThreadContext *, wholenumber_t);
    logical_t (*ObjectToWholeNumber)(RexxThreadContext *, RexxObjectPtr, wholenumber_t *);
    RexxObjectPtr (*RequestGlobalReference)(RexxThreadContext *, RexxObjectPtr);
    void (*ReleaseGlobalReference)(RexxThreadContext *, RexxObjectPtr);
    void (*ReleaseLocalReference)(RexxThreadContext *, RexxObjectPtr);
    RexxObjectPtr (*Nil)(RexxThreadContext *);
    RexxObjectPtr (*True)(RexxThreadContext *);
    RexxObjectPtr (*False)(RexxThreadContext *);
    RexxArrayObject (*NewArray)(RexxThreadContext *, size_t);
    size_t (*ArraySize)(RexxThreadContext *, RexxArrayObject);
    size_t (*ArrayItems)(RexxThreadContext *, RexxArrayObject);
    RexxObjectPtr (*ArrayAt)(RexxThreadContext *, RexxArrayObject, size_t);
    void (*ArrayPut)(RexxThreadContext *, RexxArrayObject, RexxObjectPtr, size_t);
    RexxArrayObject (*ArrayOfOne)(RexxThreadContext *, RexxObjectPtr);
    RexxArrayObject (*ArrayOfTwo)(RexxThreadContext *, RexxObjectPtr, RexxObjectPtr);
    RexxDirectoryObject (*NewDirectory)(RexxThreadContext *);
    void (*DirectoryPut)(RexxThreadContext *, RexxDirectoryObject, RexxObjectPtr, CSTRING);
    RexxObjectPtr (*DirectoryAt)(RexxThreadContext *, RexxDirectoryObject, CSTRING);
    RexxObjectPtr (*DirectoryRemove)(RexxThreadContext *, RexxDirectoryObject, CSTRING);
    RexxStemObject (*NewStem)(RexxThreadContext *, CSTRING);
    void (*SetStemElement)(RexxThreadContext *, RexxStemObject, CSTRING, RexxObjectPtr);
    RexxObjectPtr (*GetStemElement)(RexxThreadContext *, RexxStemObject, CSTRING);
    void (*SetStemArrayElement)(RexxThreadContext *, RexxStemObject, size_t, RexxObjectPtr);
    RexxObjectPtr (*GetStemArrayElement)(RexxThreadContext *, RexxStemObject, size_t);
    RexxDirectoryObject (*GetLocalEnvironment)(RexxThreadContext *);
    RexxDirectoryObject (*GetGlobalEnvironment)(RexxThreadContext *);
    RexxClassObject (*FindClass)(RexxThreadContext *, CSTRING);
    RexxObjectPtr (*CallProgram)(RexxThreadContext *, CSTRING, RexxArrayObject);
    RexxObjectPtr (*CallRoutine)(RexxThreadContext *, RexxRoutineObject, RexxArrayObject);
    RexxRoutineObject (*NewRoutine)(RexxThreadContext *, CSTRING, CSTRING, size_t);
    RexxPackageObject (*LoadPackage)(RexxThreadContext *, CSTRING);
    RexxPackageObject (*LoadPackageFromData)(RexxThreadContext *, CSTRING, CSTRING, size_t);
    logical_t (*CheckCondition)(RexxThreadContext *);
    RexxDirectoryObject (*GetConditionInfo)(RexxThreadContext *);
    void (*DecodeConditionInfo)(RexxThreadContext *, RexxDirectoryObject, RexxCondition *);
    void (*ClearCondition)(RexxThreadContext *);
    void (*RaiseException0)(RexxThreadContext *, size_t);
    void (*RaiseException1)(RexxThreadContext *, size_t, RexxObjectPtr);
    void (*RaiseException2)(RexxThreadContext *, size_t, RexxObjectPtr, RexxObjectPtr);
    void (*RaiseException)(RexxThreadContext *, size_t, RexxArrayObject);
    void (*RaiseCondition)(RexxThreadContext *, CSTRING, RexxStringObject, RexxObjectPtr, RexxObjectPtr);
    logical_t (*HaltPending)(RexxThreadContext *);
} RexxThreadContextFunctions;

typedef struct {
    wholenumber_t interfaceVersion;
    void (*SetContextVariable)(RexxCallContext *, CSTRING, RexxObjectPtr);
    RexxObjectPtr (*GetContextVariable)(RexxCallContext *, CSTRING);
    void (*DropContextVariable)(RexxCallContext *, CSTRING);
    RexxObjectPtr (*GetCallerContext)(RexxCallContext *);
    RexxArrayObject (*GetArguments)(RexxCallContext *);
    RexxObjectPtr (*GetArgument)(RexxCallContext *, size_t);
    CSTRING (*GetRoutineName)(RexxCallContext *);
    logical_t (*ArgumentExists)(RexxCallContext *, size_t);
    size_t (*ArgumentCount)(RexxCallContext *);
} RexxCallContextFunctions;

/* ------------------------------------------------------------------ */
/* RexxInstance                                                        */
/* ------------------------------------------------------------------ */

struct RexxInstance_ {
    const RexxInstanceFunctions *functions;
    void *applicationData;
#ifdef __cplusplus
    /* Ends the instance: its threads stop at their next clause (with HALT if
     * they run Rexx code), its packages' unloaders run when no other instance
     * still uses the library, and the instance is gone for every later call.
     * Must be called from a thread that does not run this instance's code.
     * Global references stay valid. */
    void Terminate() { functions->Terminate(this); }
    /* Attaches the calling thread to this instance and yields a thread context
     * in *tc.  Attachments nest: a thread already attached (to this or another
     * instance) gets a new context; each DetachThread undoes one attachment.
     * Returns 1 on success, 0 when the instance is terminated. */
    logical_t AttachThread(RexxThreadContext **tc) { return functions->AttachThread(this, tc); }
    /* Raises HALT in every thread of this instance at its next clause. */
    void Halt() { functions->Halt(this); }
    size_t InterpreterVersion() { return functions->InterpreterVersion(this); }
#endif
};

/* ------------------------------------------------------------------ */
/* RexxThreadContext                                                   */
/* ------------------------------------------------------------------ */

struct RexxThreadContext_ {
    RexxInstance *instance;
    const RexxThreadContextFunctions *functions;
#ifdef __cplusplus
    /* Ends this attachment: the context and every local object made through
     * it are released.  The thread returns to the attachment it had before
     * (if any).  Must not be called for a native routine's own context. */
    void DetachThread() { functions->DetachThread(this); }

    /* Sends a message; `args` NULL means no arguments.  Returns the result,
     * or NULL when the method returned none or raised a condition (then left
     * pending).  NULL arguments count as omitted. */
    RexxObjectPtr SendMessage(RexxObjectPtr o, CSTRING m, RexxArrayObject args) { return functions->SendMessage(this, o, m, args); }
    RexxObjectPtr SendMessage0(RexxObjectPtr o, CSTRING m) { return functions->SendMessage0(this, o, m); }
    RexxObjectPtr SendMessage1(RexxObjectPtr o, CSTRING m, RexxObjectPtr a1) { return functions->SendMessage1(this, o, m, a1); }
    RexxObjectPtr SendMessage2(RexxObjectPtr o, CSTRING m, RexxObjectPtr a1, RexxObjectPtr a2) { return functions->SendMessage2(this, o, m, a1, a2); }

    /* True when `o` is an instance of the class named `cls` (or of a
     * subclass).  The name is looked up in the calling Rexx code's package
     * and the packages it requires, then .local, then .environment; an
     * unknown name answers 0 and raises nothing. */
    logical_t IsOfType(RexxObjectPtr o, CSTRING cls) { return functions->IsOfType(this, o, cls); }
    /* True when `o` is an instance of `cls` or of a subclass of it. */
    logical_t IsInstanceOf(RexxObjectPtr o, RexxClassObject cls) { return functions->IsInstanceOf(this, o, cls); }
    /* True when `o` understands message `m`.  For a class object this includes
     * its class methods. */
    logical_t HasMethod(RexxObjectPtr o, CSTRING m) { return functions->HasMethod(this, o, m); }
    /* True for a primitive String (not an instance of a String subclass). */
    logical_t IsString(RexxObjectPtr o) { return functions->IsString(this, o); }
    logical_t IsArray(RexxObjectPtr o) { return functions->IsArray(this, o); }
    logical_t IsDirectory(RexxObjectPtr o) { return functions->IsDirectory(this, o); }
    logical_t IsStem(RexxObjectPtr o) { return functions->IsStem(this, o); }

    /* The object's string value: the object itself for a primitive String,
     * else the primitive String answered by its STRING method (which may run
     * Rexx code; a condition stays pending and the default name is used). */
    RexxStringObject ObjectToString(RexxObjectPtr o) { return functions->ObjectToString(this, o); }
    /* Zero-terminated text of the string value; valid as long as the context.
     * Text with embedded zero bytes reads shorter; use StringData/Length. */
    CSTRING ObjectToStringValue(RexxObjectPtr o) { return functions->ObjectToStringValue(this, o); }
    size_t StringLength(RexxStringObject s) { return functions->StringLength(this, s); }
    /* The string's bytes (zero-terminated after StringLength bytes). */
    CSTRING StringData(RexxStringObject s) { return functions->StringData(this, s); }
    /* A new string of exactly `len` bytes (zero bytes kept). */
    RexxStringObject NewString(const char *p, size_t len) { return functions->NewString(this, p, len); }
    RexxStringObject NewStringFromAsciiz(CSTRING p) { return functions->NewStringFromAsciiz(this, p); }
    RexxObjectPtr Int32ToObject(int32_t v) { return functions->Int32ToObject(this, v); }
    /* Converts a whole number's string value; returns 0 (and leaves *v
     * untouched) when it is not a whole number in range. */
    logical_t ObjectToInt32(RexxObjectPtr o, int32_t *v) { return functions->ObjectToInt32(this, o, v); }
    RexxObjectPtr WholeNumberToObject(wholenumber_t v) { return functions->WholeNumberToObject(this, v); }
    logical_t ObjectToWholeNumber(RexxObjectPtr o, wholenumber_t *v) { return functions->ObjectToWholeNumber(this, o, v); }

    /* A global reference keeps `o` alive beyond the context, until released;
     * it survives the instance's Terminate.  Returns `o`. */
    RexxObjectPtr RequestGlobalReference(RexxObjectPtr o) { return functions->RequestGlobalReference(this, o); }
    void ReleaseGlobalReference(RexxObjectPtr o) { functions->ReleaseGlobalReference(this, o); }
    /* Drops this context's local reference to `o` early. */
    void ReleaseLocalReference(RexxObjectPtr o) { functions->ReleaseLocalReference(this, o); }

    /* The single .nil, .true ("1") and .false ("0") objects; compare by
     * identity. */
    RexxObjectPtr Nil() { return functions->Nil(this); }
    RexxObjectPtr True() { return functions->True(this); }
    RexxObjectPtr False() { return functions->False(this); }

    /* A new array of `size` empty slots. */
    RexxArrayObject NewArray(size_t size) { return functions->NewArray(this, size); }
    /* Highest slot number in use (the size of an array made by NewArray). */
    size_t ArraySize(RexxArrayObject a) { return functions->ArraySize(this, a); }
    /* Number of slots that hold an object. */
    size_t ArrayItems(RexxArrayObject a) { return functions->ArrayItems(this, a); }
    /* The object at 1-based slot `i`, or NULL when the slot is empty. */
    RexxObjectPtr ArrayAt(RexxArrayObject a, size_t i) { return functions->ArrayAt(this, a, i); }
    /* Stores at 1-based slot `i`, growing the array; NULL empties the slot. */
    void ArrayPut(RexxArrayObject a, RexxObjectPtr o, size_t i) { functions->ArrayPut(this, a, o, i); }
    RexxArrayObject ArrayOfOne(RexxObjectPtr o) { return functions->ArrayOfOne(this, o); }
    RexxArrayObject ArrayOfTwo(RexxObjectPtr o1, RexxObjectPtr o2) { return functions->ArrayOfTwo(this, o1, o2); }

    RexxDirectoryObject NewDirectory() { return functions->NewDirectory(this); }
    /* Directory indexes are case-sensitive strings, as in Rexx. */
    void DirectoryPut(RexxDirectoryObject d, RexxObjectPtr o, CSTRING i) { functions->DirectoryPut(this, d, o, i); }
    /* The item at index `i`, or NULL. */
    RexxObjectPtr DirectoryAt(RexxDirectoryObject d, CSTRING i) { return functions->DirectoryAt(this, d, i); }
    RexxObjectPtr DirectoryRemove(RexxDirectoryObject d, CSTRING i) { return functions->DirectoryRemove(this, d, i); }

    /* A new Stem object named `name` (its default value). */
    RexxStemObject NewStem(CSTRING name) { return functions->NewStem(this, name); }
    /* Tails are used as given (no upper-casing); "0" is the tail of s.0. */
    void SetStemElement(RexxStemObject s, CSTRING tail, RexxObjectPtr o) { functions->SetStemElement(this, s, tail, o); }
    /* The element, or NULL when it was never assigned. */
    RexxObjectPtr GetStemElement(RexxStemObject s, CSTRING tail) { return functions->GetStemElement(this, s, tail); }
    void SetStemArrayElement(RexxStemObject s, size_t i, RexxObjectPtr o) { functions->SetStemArrayElement(this, s, i, o); }
    RexxObjectPtr GetStemArrayElement(RexxStemObject s, size_t i) { return functions->GetStemArrayElement(this, s, i); }

    /* .local of this context's instance, and the process-wide .environment. */
    RexxDirectoryObject GetLocalEnvironment() { return functions->GetLocalEnvironment(this); }
    RexxDirectoryObject GetGlobalEnvironment() { return functions->GetGlobalEnvironment(this); }
    /* The class of that name, looked up as for IsOfType; NULL (no condition)
     * when there is none. */
    RexxClassObject FindClass(CSTRING name) { return functions->FindClass(this, name); }

    /* Runs a program file (searched like ::requires files) with the given
     * arguments (NULL: none).  Returns its result, or NULL (no result, or a
     * condition left pending). */
    RexxObjectPtr CallProgram(CSTRING file, RexxArrayObject args) { return functions->CallProgram(this, file, args); }
    RexxObjectPtr CallRoutine(RexxRoutineObject r, RexxArrayObject args) { return functions->CallRoutine(this, r, args); }
    /* Parses the whole source first: bad syntax gives NULL and a SYNTAX
     * condition pending. */
    RexxRoutineObject NewRoutine(CSTRING name, CSTRING source, size_t len) { return functions->NewRoutine(this, name, source, len); }
    /* Loads (once) and runs the prolog of a program file as a package. */
    RexxPackageObject LoadPackage(CSTRING file) { return functions->LoadPackage(this, file); }
    RexxPackageObject LoadPackageFromData(CSTRING name, CSTRING data, size_t len) { return functions->LoadPackageFromData(this, name, data, len); }

    /* The condition an API call trapped and left pending on this context (see
     * the top of this file).  A condition recorded by RaiseException* or
     * RaiseCondition in a routine's context is not "pending" in this sense:
     * it is raised in the Rexx caller when the routine returns, and
     * ClearCondition does not cancel it. */
    logical_t CheckCondition() { return functions->CheckCondition(this); }
    /* The pending condition object (a Directory), or NULL. */
    RexxDirectoryObject GetConditionInfo() { return functions->GetConditionInfo(this); }
    void DecodeConditionInfo(RexxDirectoryObject d, RexxCondition *c) { functions->DecodeConditionInfo(this, d, c); }
    void ClearCondition() { functions->ClearCondition(this); }
    /* Records a SYNTAX condition with error number `n` (40900 is 40.900) and
     * substitution values; native code runs on, and the condition is raised
     * in the Rexx caller when the routine returns (its result discarded). */
    void RaiseException0(size_t n) { functions->RaiseException0(this, n); }
    void RaiseException1(size_t n, RexxObjectPtr s1) { functions->RaiseException1(this, n, s1); }
    void RaiseException2(size_t n, RexxObjectPtr s1, RexxObjectPtr s2) { functions->RaiseException2(this, n, s1, s2); }
    void RaiseException(size_t n, RexxArrayObject subs) { functions->RaiseException(this, n, subs); }
    /* Records any condition by name (e.g. "HALT", "USER X"). */
    void RaiseCondition(CSTRING name, RexxStringObject desc, RexxObjectPtr add, RexxObjectPtr result) { functions->RaiseCondition(this, name, desc, add, result); }
    logical_t HaltPending() { return functions->HaltPending(this); }
#endif
};

/* ------------------------------------------------------------------ */
/* RexxCallContext                                                     */
/* ------------------------------------------------------------------ */

struct RexxCallContext_ {
    RexxThreadContext *threadContext;
    const RexxCallContextFunctions *functions;
    /* The routine's argument vector (slot 0 the result) and its number of
     * argument slots.  A worker reads whether argument i was passed from
     * arguments[i].exists, or with ArgumentExists(i).  (The runtime's own
     * choice: the descriptors stay reachable through the call context.) */
    ValueDescriptor *arguments;
    size_t argumentSlots;
#ifdef __cplusplus
    /* Sets a variable in the Rexx caller's variable pool (the caller of the
     * routine), e.g. "BSF_ERROR_MESSAGE". */
    void SetContextVariable(CSTRING name, RexxObjectPtr v) { functions->SetContextVariable(this, name, v); }
    /* The caller's variable, or NULL when it has no value. */
    RexxObjectPtr GetContextVariable(CSTRING name) { return functions->GetContextVariable(this, name); }
    void DropContextVariable(CSTRING name) { functions->DropContextVariable(this, name); }
    /* The caller's .context object; it answers "PACKAGE" (the caller's
     * Package), "NAME", "LINE", "ARGS". */
    RexxObjectPtr GetCallerContext() { return functions->GetCallerContext(this); }
    /* All arguments of the call, as an array (omitted ones empty). */
    RexxArrayObject GetArguments() { return functions->GetArguments(this); }
    RexxObjectPtr GetArgument(size_t i) { return functions->GetArgument(this, i); }
    CSTRING GetRoutineName() { return functions->GetRoutineName(this); }
    /* Whether argument i (1-based) of the typed call was passed. */
    logical_t ArgumentExists(size_t i) { return functions->ArgumentExists(this, i); }
    size_t ArgumentCount() { return functions->ArgumentCount(this); }

    /* Thread-context functions, forwarded for convenience. */
    RexxObjectPtr SendMessage0(RexxObjectPtr o, CSTRING m) { return threadContext->SendMessage0(o, m); }
    RexxObjectPtr SendMessage1(RexxObjectPtr o, CSTRING m, RexxObjectPtr a1) { return threadContext->SendMessage1(o, m, a1); }
    RexxStringObject NewStringFromAsciiz(CSTRING p) { return threadContext->NewStringFromAsciiz(p); }
    RexxStringObject NewString(const char *p, size_t len) { return threadContext->NewString(p, len); }
    RexxObjectPtr Nil() { return threadContext->Nil(); }
    RexxObjectPtr True() { return threadContext->True(); }
    RexxObjectPtr False() { return threadContext->False(); }
    void RaiseException1(size_t n, RexxObjectPtr s1) { threadContext->RaiseException1(n, s1); }
    logical_t CheckCondition() { return threadContext->CheckCondition(); }
#endif
};

/* ------------------------------------------------------------------ */
/* Process-level functions                                             */
/* ------------------------------------------------------------------ */

#ifdef __cplusplus
extern "C" {
#endif

/* Creates an interpreter instance with the calling thread attached.
 * `options` may be NULL or a list ended by an entry whose name is NULL.
 * Returns 1 and sets *instance and *context on success; 0 on failure (an
 * unknown option, or a registered package whose required version is above
 * this runtime's).  Instances are independent: each has its own .local;
 * .environment is shared by all. */
int RexxCreateInterpreter(RexxInstance **instance, RexxThreadContext **context, RexxOption *options);

/* Memory exchanged with the interpreter (message buffers).  Never NULL for
 * size 0; NULL when out of memory.  RexxFreeMemory accepts NULL; returns 0. */
void *RexxAllocateMemory(size_t size);
RexxReturnCode RexxFreeMemory(void *p);

/* Raises HALT at the next clause in the Rexx code run by the thread whose
 * pthread_self() is `tid` in process `pid` (only the current process is
 * supported).  Returns 0 when such a thread runs Rexx code, 1 when the process
 * is not this one or no such thread is known. */
RexxReturnCode RexxSetHalt(wholenumber_t pid, wholenumber_t tid);

/* Whether every instance created in this process has terminated (1), or
 * some instance is still alive (0).  Before any instance was made: 1. */
logical_t RexxDidRexxTerminate(void);

/* Blocks until every instance created in this process has terminated
 * (returns at once when none is alive). */
void RexxWaitForTermination(void);

#ifdef __cplusplus
}
#endif

#endif /* REXXHOST_REXXAPI_H */
