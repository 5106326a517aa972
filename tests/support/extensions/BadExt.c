/* A library whose class list is unreadable in the way TW_BADEXT names:
   "null", "negative", "noname", "noselector", "nofunction", "badtype". */
#include <stdlib.h>
#include <string.h>

#include "host/TarnwickExtension.h"

static void Nop(void* self, const TwExtValue* args, int argc, TwExtValue* ret) {}

static const TwExtMethod kNoSelector[] = {{NULL, "v", Nop}};
static const TwExtMethod kNoFunction[] = {{"Go", "v", NULL}};
static const TwExtMethod kBadType[] = {{"Go:", "vq", Nop}};

static TwExtClass g_Class;

const TwExtClass* tw_extension_classes(int* count)
{
    /* An unset TW_BADEXT matches none of the cases below, so the class comes back with its name, a
       count of 1 and no methods. */
    const char* c = getenv("TW_BADEXT");
    if (c == NULL) c = "";
    /* The static class is cleared on every call, so a field set by an earlier call with another
       setting does not carry over. */
    memset(&g_Class, 0, sizeof g_Class);
    g_Class.name = "BadExt";
    *count = 1;
    /* The count was set to 1 first, so this case hands back a nonzero count with no class list. */
    if (strcmp(c, "null") == 0) return NULL;
    if (strcmp(c, "negative") == 0) *count = -1;
    if (strcmp(c, "noname") == 0) g_Class.name = NULL;
    if (strcmp(c, "noselector") == 0) g_Class.methods = kNoSelector;
    if (strcmp(c, "nofunction") == 0) g_Class.methods = kNoFunction;
    if (strcmp(c, "badtype") == 0) g_Class.methods = kBadType;
    /* Only the three method cases set methods, so every other case leaves methodCount at 0. */
    if (g_Class.methods != NULL) g_Class.methodCount = 1;
    return &g_Class;
}
