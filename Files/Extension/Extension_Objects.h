// The extension objects: one object per extension class the options name
// ("VXNumExtensionClasses", "VXExtensionClass%d"), made once at engine
// start-up, in configuration order. They receive the platform-native calls
// of game code (Extension_Call.h) and the selectors the runner offers them:
// the start-up selectors here, the life cycle's ("onPause", "onResume",
// "onStop"), and those of the ad and game-service entry points.
//
// Classes come from the class registry (host/HostClasses.h). A configured
// class that is not registered is looked for in a native library
// "extensions/<Class>.so" of the bundle (host/TarnwickExtension.h); only a
// name of letters, digits and '_' names a library, and nothing is loaded
// when the bundle lies in the save area (a downloaded game).
#pragma once

#include <functional>

#include "host/HostClasses.h"

// The platform's option lookup (Info.plist entry, else options.ini): a new
// managed text the caller frees, or null.
using ExtensionOptionLookup = char* (*)(const char* key);

// The most classes looked for: a larger count is cut to it, with a log line.
constexpr int kExtensionMaxClasses = 1024;

// SetupExtensions: reads the count (absent: 0) and the class names through
// option, creates the objects (a class that cannot be had is logged and
// skipped), sends each object "onLaunch:" (with launchOptions as its text,
// null for none) and "Init", then "setup" to each, logging every step.
// With a count of 0 or less no list exists. Replaces an earlier list.
void Extension_SetupObjects(ExtensionOptionLookup option, const char* launchOptions);

// Offers selector to every object that answers it (its class or a parent
// has the method), in list order, with args converted to the method's
// parameter types. answer (may be empty) sees each object's answer; true
// ends the offer. Without objects nothing is sent.
using ExtensionAnswerFn = std::function<bool(const HostCallResult& answer)>;
void Extension_Offer(const char* selector, const HostArg* args, int argc, const ExtensionAnswerFn& answer = {});
// The offer of a selector without arguments ("onPause", "onResume", "onStop").
void Extension_SendToObjects(const char* selector);
