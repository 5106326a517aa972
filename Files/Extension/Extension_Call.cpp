/*
 * Carries a platform-native extension call from the interpreter to an extension object's method.
 * Extension_CallPlatform checks the id against g_Extension's tables, splits each argument into a
 * real slot or a text slot, and hands them to Extension_CallIOS. That stage picks the object and
 * the method and copies the answer back. Both stages log and return early on failure.
 */
#include "Extension/Extension_Call.h"

#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/VMValue.h"
#include "Extension/Extension_Main.h"

namespace {

// The value arrays of one call hold the 16 declared arguments and one more.
constexpr int kCallSlots = EXTENSION_MAX_ARGUMENTS + 1;

bool TextParameter(char code)
{
    // '*' and '@' are the parameter codes treated as taking text.
    return code == '*' || code == '@';
}

// The first of cls's own methods that takes this call.
const HostMethod* MatchMethod(const HostClass* cls, const char* methodName, int argc, const int* declaredKinds)
{
    size_t prefix = std::strlen(methodName);
    for (const HostMethod& m : cls->methods) {
        // The method name is a prefix of the selector: "show" fits "show:at:", and only when that
        // method's argument count equals argc.
        if (m.ArgCount() != argc || m.selector.compare(0, prefix, methodName) != 0) continue;
        bool fits = true;
        for (int i = 0; i < argc && fits; ++i)
            fits = TextParameter(m.ArgCode(i)) == (declaredKinds[i] == EXTENSION_KIND_STRING);
        if (fits) return &m;
    }
    return nullptr;
}

}  // namespace

void Extension_CallIOS(const char* className, const char* methodName, int argc, const double* reals,
                       const char* const* texts, const int* declaredKinds, ExtensionAnswer* answer)
{
    if (!g_Extension.hasObjectList) {
        WarningConsole->Output("Attempting to call extension function without any extensions");
        return;
    }
    const HostClass* cls = HostClasses_Find(className);
    const HostObject* target = nullptr;
    for (const HostObject& o : g_Extension.objects) {
        // The search stops at the first object, in list order, whose class is the named class or
        // derived from it.
        if (HostClass_IsKindOf(o.cls, cls)) {
            target = &o;
            break;
        }
    }
    if (target == nullptr) {
        WarningConsole->Output("Unable to find extension class for %s", className);
        return;
    }
    // Methods are looked up on the named class, not on the found object's own class; an empty
    // method name matches nothing.
    const HostMethod* m = methodName[0] != '\0' ? MatchMethod(cls, methodName, argc, declaredKinds) : nullptr;
    if (m == nullptr) {
        WarningConsole->Output("Unable to find extension method %s on class %s", methodName, className);
        return;
    }
    // argc must not exceed kCallSlots; Extension_CallPlatform keeps it at 16 or fewer.
    HostArg args[kCallSlots];
    for (int i = 0; i < argc; ++i) args[i] = HostArg{reals[i], texts[i]};
    HostCallResult r = HostMethod_Call(*m, target->self, args, argc);
    answer->real = r.real;
    answer->hasText = r.hasText;
    answer->text = std::move(r.text);
}

void Extension_CallPlatform(int id, int argc, VMValue* args, VMValue* result)
{
    const ExtensionState& e = g_Extension;
    if (id < 0 || id > e.highestId || (size_t)id >= e.functionById.size()) {
        WarningConsole->Output("Attempting to call extension function with invalid index %d with max %d\n", id,
                               e.highestId);
        return;
    }
    const CExtensionFunction* fn = e.functionById[(size_t)id];
    if (fn == nullptr) return;
    if (argc > EXTENSION_MAX_ARGUMENTS) {
        WarningConsole->Output("Extension function %s was called with %d arguments; at most %d can be passed",
                               fn->name.c_str(), argc, EXTENSION_MAX_ARGUMENTS);
        Value_SetReal(result, 0.0);
        return;
    }
    // Zero-filled, so a slot of an unconverted kind passes 0 and a null text.
    double reals[kCallSlots] = {};
    const char* texts[kCallSlots] = {};
    for (int i = 0; i < argc; ++i) {
        switch (args[i].Kind()) {
        case VALUE_REAL:
        case VALUE_INT64:
        case VALUE_INT32: reals[i] = Arg_GetReal(args, i); break;
        case VALUE_STRING: texts[i] = Arg_GetString(args, i); break;
        default: break;
        }
    }
    const char* className = fn->package != nullptr ? fn->package->className.c_str() : "";
    ExtensionAnswer answer;
    Extension_CallIOS(className, fn->externalName.c_str(), argc, reals, texts, fn->ArgKinds(), &answer);
    if (!answer.hasText) {
        Value_SetReal(result, answer.real);
        return;
    }
    // The old content is released before the string is installed; MEM_STRDUP copies the text, so
    // the answer may go away afterwards.
    Value_Free(result);
    result->str = MEM_STRDUP(answer.text.c_str());
    result->flags = 0;
    result->kind = VALUE_STRING;
}
