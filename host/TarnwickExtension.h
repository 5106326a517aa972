/* The interface of native extension libraries.
 *
 * A library "extensions/<Class>.so" in the game's bundle adds classes to the
 * runner's class registry. The runner loads it when the options name <Class>
 * among the extension classes ("VXExtensionClass%d") and no class of that name
 * is registered yet. The library exports tw_extension_classes, which lists its
 * classes; the lists stay valid while the library is loaded (for the run).
 *
 * A method's types are its return code, then one code per argument (the
 * argument count is the length less one):
 *   d double (d)        f float (f)          v nothing (returns only)
 *   i int32 (i)         I uint32 (u)         l int64 (l)       L uint64 (ul)
 *   s, S int16 and c, C int8, in i: the low 16 or 8 bits, signed for the
 *        lower-case code, unsigned for the upper-case one
 *   * and @ text (s): arguments are never null; a returned text is copied
 *        (null: no text)
 * Game code's reals arrive truncated toward zero and saturated at the bounds
 * of the 32-bit width for i, I, s, S, c and C (and of 64 bits for l and L);
 * NaN arrives as 0. `self` is what the class's create returned (null when it
 * has no create). The selector "onLaunch:" gets s = null.
 */
#ifndef TARNWICK_EXTENSION_H
#define TARNWICK_EXTENSION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef union {
    double d;
    float f;
    int32_t i;
    uint32_t u;
    int64_t l;
    uint64_t ul;
    const char* s;
} TwExtValue;

typedef void (*TwExtMethodFn)(void* self, const TwExtValue* args, int argc, TwExtValue* ret);

typedef struct {
    const char* selector; /* "Name:Arg2:"; a prefix of it names the method in game code */
    const char* types;
    TwExtMethodFn fn;
} TwExtMethod;

typedef struct {
    const char* name;
    const char* parent; /* null or "": none */
    void* (*create)(void);
    const TwExtMethod* methods;
    int methodCount;
} TwExtClass;

/* Exported by every extension library: its classes and their count. */
const TwExtClass* tw_extension_classes(int* count);

#define TW_EXTENSION_ENTRY "tw_extension_classes"

#ifdef __cplusplus
}
#endif

#endif
