// typed_entries.cpp - the entry layer of every typed routine.
//
// One template does the unpacking for all routines.  A routine's signature
// is written once, as type codes in its TYPED_ENTRY line; the C types of the
// worker follow from the codes, so a worker declared with other types does
// not compile.
#include <stddef.h>
#include <stdint.h>

#include <utility>

#include "frame/routines.h"

namespace {

constexpr uint16_t optional(uint16_t code) { return code | RXARG_OPTIONAL; }
constexpr uint16_t plain(uint16_t code) { return code & ~RXARG_OPTIONAL; }

// The C type a type code stands for, and where a descriptor holds it.
template <uint16_t Code> struct Slot;

#define SLOT(code, ctype, field)                                            \
    template <> struct Slot<code> {                                         \
        using type = ctype;                                                 \
        static type get(const ValueDescriptor &d) { return d.value.field; } \
        static void put(ValueDescriptor &d, type v)                         \
        {                                                                   \
            d.value.field = v;                                              \
            d.type = code;                                                  \
        }                                                                   \
    }

SLOT(RXARG_ARGLIST, RexxArrayObject, value_RexxArrayObject);
SLOT(RXARG_OBJECT, RexxObjectPtr, value_RexxObjectPtr);
SLOT(RXARG_CSTRING, CSTRING, value_CSTRING);
SLOT(RXARG_STRING, RexxStringObject, value_RexxStringObject);
SLOT(RXARG_LOGICAL, logical_t, value_logical_t);
SLOT(RXARG_STEM, RexxStemObject, value_RexxStemObject);
SLOT(RXARG_SIZE, size_t, value_size_t);

#undef SLOT

template <uint16_t Result, uint16_t... Args>
struct TypedRoutine {
    using Worker = typename Slot<Result>::type (*)(RexxCallContext *,
                                                   typename Slot<plain(Args)>::type...);

    inline static uint16_t signature[] = {Result, Args..., RXARG_END};

    template <size_t... I>
    static void run(Worker worker, RexxCallContext *context, ValueDescriptor *v,
                    std::index_sequence<I...>)
    {
        // Slot I + 1 holds argument I; slot 0 takes the result.
        Slot<Result>::put(v[0], worker(context, Slot<plain(Args)>::get(v[I + 1])...));
    }

    static uint16_t *entry(Worker worker, RexxCallContext *context, ValueDescriptor *arguments)
    {
        if (arguments == NULL)
            return signature;
        run(worker, context, arguments, std::make_index_sequence<sizeof...(Args)>{});
        return NULL;
    }
};

} // namespace

// TYPED_ENTRY(name, result code, argument codes...): the exported entry
// `name`, which unpacks for name##_impl.
#define TYPED_ENTRY(name, ...)                                      \
    BSF_ROUTINE_ENTRY(name)                                         \
    {                                                               \
        return TypedRoutine<__VA_ARGS__>::entry(name##_impl, context, arguments); \
    }

TYPED_ENTRY(BSF, RXARG_OBJECT, RXARG_ARGLIST)
TYPED_ENTRY(BsfAttachToTID, RXARG_LOGICAL, RXARG_CSTRING)
TYPED_ENTRY(BsfCreateRexxProxy, RXARG_OBJECT, RXARG_ARGLIST)
TYPED_ENTRY(BsfRexxProxy, RXARG_OBJECT, RXARG_OBJECT, optional(RXARG_CSTRING))
TYPED_ENTRY(BsfDetach, RXARG_LOGICAL)
TYPED_ENTRY(BsfDropFuncs, RXARG_CSTRING)
TYPED_ENTRY(BsfGetRIID, RXARG_STRING)
TYPED_ENTRY(BsfGetTID, RXARG_STRING)
TYPED_ENTRY(BsfInvokedBy, RXARG_CSTRING)
TYPED_ENTRY(BsfJavaException, RXARG_OBJECT, RXARG_CSTRING, optional(RXARG_OBJECT))
TYPED_ENTRY(BsfLoadFuncs, RXARG_CSTRING)
TYPED_ENTRY(BsfLoadJava, RXARG_CSTRING, RXARG_ARGLIST)
TYPED_ENTRY(BsfQueryAllFunctions, RXARG_STEM, optional(RXARG_STEM))
TYPED_ENTRY(BsfQueryRegisteredFunctions, RXARG_STEM, optional(RXARG_STEM))
TYPED_ENTRY(BsfShowErrorMessage, RXARG_CSTRING, optional(RXARG_CSTRING))
TYPED_ENTRY(BsfUnloadJava, RXARG_STRING)
TYPED_ENTRY(BsfVersion, RXARG_CSTRING)
TYPED_ENTRY(BsfRawBytes, RXARG_OBJECT, RXARG_OBJECT, optional(RXARG_SIZE))
TYPED_ENTRY(BsfRawBytes_ORI, RXARG_OBJECT, RXARG_OBJECT)
