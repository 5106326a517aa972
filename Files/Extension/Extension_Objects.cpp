#include "Extension/Extension_Objects.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Extension/Extension_Main.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {

// The option's text (empty when absent).
std::string Option(ExtensionOptionLookup option, const char* key)
{
    char* value = option(key);
    std::string text = value != nullptr ? value : "";
    MEM_FREE(value);
    return text;
}

// The count's integer value as atoi reads it (leading blanks, a sign,
// digits), held within the int range.
int CountOption(const std::string& text)
{
    long long n = std::strtoll(text.c_str(), nullptr, 10);
    return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : (int)n;
}

bool LibraryName(const std::string& name)
{
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return !name.empty();
}

// The real path of path with a trailing '/', or "" when it does not exist.
std::string RealFolder(const char* path)
{
    char resolved[PATH_MAX];
    if (path == nullptr || realpath(path, resolved) == nullptr) return "";
    std::string folder = resolved;
    if (folder.back() != '/') folder += '/';
    return folder;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// Registers the classes of the bundle's library for a configured class
// name; silent when there is none.
void LoadLibraryFor(const std::string& name)
{
    if (!LibraryName(name)) return;
    std::string bundle = RealFolder(Path_BundleDirectory());
    std::string path = RealFolder((bundle + "extensions").c_str());
    if (bundle.empty() || path.empty()) return;
    path += name + ".so";
    // Whatever is there is the library's (one that is no file is refused).
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    // A game expanded into the save area (the development download) brings
    // no native code.
    if (StartsWith(bundle, RealFolder(Path_SaveDirectory()))) {
        WarningConsole->Output("Not loading extension library %s: the game lies in the save area", path.c_str());
        return;
    }
    std::string error;
    int count = HostClasses_LoadLibrary(path.c_str(), &error);
    if (count < 0) WarningConsole->Output("Extension library %s refused: %s", path.c_str(), error.c_str());
    else DebugConsole->Output("Extension library %s: %d classes", path.c_str(), count);
}

// Sends selector to object as the method m it answers it with (null: not
// answered, nothing sent).
void Send(const HostObject& object, const HostMethod* m, const TwExtValue* args, int argc)
{
    if (m == nullptr) return;
    TwExtValue ret;
    HostMethod_Invoke(*m, object.self, args, argc, &ret);
}

}  // namespace

void Extension_SetupObjects(ExtensionOptionLookup option, const char* launchOptions)
{
    ExtensionState& e = g_Extension;
    Extension_ClearObjects();
    int n = CountOption(Option(option, "VXNumExtensionClasses"));
    DebugConsole->Output("Expecting %d extensions\n", n);
    if (n <= 0) return;
    e.hasObjectList = true;
    // Each class is looked up by its index: a count written in the billions
    // would hold the start for minutes.
    if (n > kExtensionMaxClasses) {
        WarningConsole->Output("Looking for the first %d extension classes only\n", kExtensionMaxClasses);
        n = kExtensionMaxClasses;
    }

    for (int i = 0; i < n; ++i) {
        char key[512];
        std::snprintf(key, sizeof key, "VXExtensionClass%d", i);
        std::string name = Option(option, key);
        if (name.empty()) continue;
        const HostClass* cls = HostClasses_Find(name.c_str());
        if (cls == nullptr) {
            LoadLibraryFor(name);
            cls = HostClasses_Find(name.c_str());
        }
        if (cls == nullptr) {
            WarningConsole->Output("Unable to create extension class %s\n", name.c_str());
            continue;
        }
        DebugConsole->Output("Attempting to create extension class %s\n", name.c_str());
        e.objects.push_back(HostObject_Create(cls));
    }
    DebugConsole->Output("Created %d classes \n", (int)e.objects.size());

    for (size_t i = 0; i < e.objects.size(); ++i) {
        const HostObject& o = e.objects[i];
        if (const HostMethod* m = HostClass_RespondsTo(o.cls, "onLaunch:")) {
            DebugConsole->Output("Calling onLaunch for extension %d\n", (int)i);
            TwExtValue launch;
            std::memset(&launch, 0, sizeof launch);
            launch.s = launchOptions;
            Send(o, m, &launch, 1);
        }
        if (const HostMethod* m = HostClass_RespondsTo(o.cls, "Init")) {
            DebugConsole->Output("Calling Init for extension %d \n", (int)i);
            Send(o, m, nullptr, 0);
        }
    }
    for (const HostObject& o : e.objects) Send(o, HostClass_RespondsTo(o.cls, "setup"), nullptr, 0);
    DebugConsole->Output("End SetupExtensions \n");
}

void Extension_Offer(const char* selector, const HostArg* args, int argc, const ExtensionAnswerFn& answer)
{
    for (size_t i = 0; i < g_Extension.objects.size(); ++i) {
        HostObject o = g_Extension.objects[i];
        const HostMethod* m = HostClass_RespondsTo(o.cls, selector);
        if (m == nullptr) continue;
        HostCallResult r = HostMethod_Call(*m, o.self, args, argc);
        if (answer && answer(r)) return;
    }
}

void Extension_SendToObjects(const char* selector)
{
    Extension_Offer(selector, nullptr, 0);
}
