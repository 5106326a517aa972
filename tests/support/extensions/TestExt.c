/* The class TestExt of the extension tests: every method prints what it
   received on standard output, one line each, so tests read the calls. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/TarnwickExtension.h"

/* Each object's calls counts every Say line it has printed, which onStop reports. */
typedef struct {
    int calls;
} TestExt;

static void* Create(void)
{
    return calloc(1, sizeof(TestExt));
}

/* The format attribute makes the compiler check each Say call's arguments against its format, as
   for printf. */
static void Say(void* self, const char* format, ...) __attribute__((format(printf, 2, 3)));

static void Say(void* self, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ((TestExt*)self)->calls++;
    printf("TestExt: ");
    vprintf(format, args);
    printf("\n");
    /* Flushing after each line keeps the lines in call order for a test reading a buffered stdout. */
    fflush(stdout);
    va_end(args);
}

static void OnLaunch(void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    /* A null text argument prints as "null" instead of reaching %s as NULL. */
    Say(self, "onLaunch: %s", args[0].s == NULL ? "null" : args[0].s);
}

static void Init(void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    Say(self, "Init");
}

static void Setup(void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    Say(self, "setup");
}

static void OnPause(void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    Say(self, "onPause");
}

static void OnResume(void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    Say(self, "onResume");
}

static void OnStop(void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    /* The count is read before Say increments it, so the number excludes this onStop line. */
    Say(self, "onStop after %d calls", ((TestExt*)self)->calls);
}

static void Start(void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    Say(self, "TestExt_Start");
}

/* (text, real): the real plus the text's length. */
static void Add(void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    Say(self, "TestExt_Add:Arg2: \"%s\" %g", args[0].s, args[1].d);
    /* Example: ("abc", 1.5) returns 1.5 + 3 = 4.5. */
    ret->d = args[1].d + (double)strlen(args[0].s);
}

static void AddAt(void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    Say(self, "TestExt_AddAt:Arg2:Arg3:Arg4: %g %g %g %g", args[0].d, args[1].d, args[2].d, args[3].d);
    /* Example: 1, 2, 3 and 4 return 10. */
    ret->d = args[0].d + args[1].d + args[2].d + args[3].d;
}

static void Types(void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    /* Only args[1] is read through .u and printed with %u; the other five go through .i. */
    Say(self, "TestExt_Types: i %d I %u S %d s %d c %d i %d", args[0].i, args[1].u, args[2].i, args[3].i,
        args[4].i, args[5].i);
}

static void Ready(void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    ret->s = "Ready";
}

static void Nothing(void* self, const TwExtValue* args, int argc, TwExtValue* ret)
{
    Say(self, "TestExt_Nothing");
    ret->d = 99; /* a "v" return is not read */
}

/* Every type string has one letter more than its selector has colons, and each function reads as
   many args as its selector has colons. */
static const TwExtMethod kMethods[] = {
    {"onLaunch:", "v@", OnLaunch},
    {"Init", "v", Init},
    {"setup", "v", Setup},
    {"onPause", "v", OnPause},
    {"onResume", "v", OnResume},
    {"onStop", "v", OnStop},
    {"TestExt_Start", "v", Start},
    {"TestExt_Add:Arg2:", "d*d", Add},
    {"TestExt_AddAt:Arg2:Arg3:Arg4:", "ddddd", AddAt},
    {"TestExt_Types:u:S:s:c:big:", "viISsci", Types},
    {"TestExt_Ready", "@", Ready},
    {"TestExt_Nothing", "v", Nothing},
};

static const TwExtClass kClasses[] = {
    {"TestExt", NULL, Create, kMethods, (int)(sizeof kMethods / sizeof kMethods[0])},
};

const TwExtClass* tw_extension_classes(int* count)
{
    *count = 1;
    /* The table is static, so every call returns the same pointer. */
    return kClasses;
}
