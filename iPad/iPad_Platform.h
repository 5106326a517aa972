// C entry points of the platform layer that the engine calls.
#pragma once

// Writes text to the system log as one entry (the log adds the line end).
void Debug_OutputString(const char* text);

// ---- Paths and files ----
// The bundle (read-only) and save (read-write) directories, absolute,
// standardised and with a trailing '/'. The texts stay valid for the run.
const char* Path_BundleDirectory();
const char* Path_SaveDirectory();
// The absolute path of the running executable.
const char* Path_ExecutableFile();
// Resolves name into dest (size bytes): a name that does not begin with '/'
// is joined to the working directory (to the bundle directory while that is
// unset); "." and ".." are resolved. A result that does not fit is refused:
// dest becomes the empty text.
void Path_ResolveBundle(const char* name, char* dest, int size);
// True only when path exists and is a folder.
bool DirectoryExists(const char* path);
// The process's current folder as a new managed text the caller frees; null
// when it cannot be read.
char* WorkingDirectory();
// ---- end of paths and files ----

// ---- Constants ----
// Defines the platform's named constants through Constant_AddReal; called
// last by Constants_RegisterBuiltins.
void OS_RegisterConstants();

// ---- Built-in variables ----
// Registers the platform's read-only variables os_type, os_device,
// os_version, os_browser, browser_width and browser_height (the last rows of
// the built-in variable table).
void OS_RegisterVariables();
// The system version packed as os_version reads it: major << 24 |
// (minor << 12 & 0xFFFF000) | (patch & 0xFFF).
double OS_GetVersionNumber();

// ---- Messages ----
// Writes "Tarnwick: %s\n" with the text to the debug console and shows the
// text in the platform's message box; returns the index of the pressed
// button. On this platform the box is not modal: it answers 0 at once.
int ShowMessage(const char* text);

// ---- Device ----
// Copies the device identifier into the managed text *dest, reusing its
// block when large enough; when there is none, frees *dest and sets it null.
void Device_GetUniqueId(char** dest);

// ---- HTTP transfers ----
// Start an asynchronous transfer tagged with the request id; the answer comes
// back through LoadSave_HttpComplete (Support/Support_Async.h) on the main
// thread. Null texts count as none.
void RunnerView_HttpGet(const char* url, int id);
void RunnerView_HttpPost(const char* url, const char* body, int id);
void RunnerView_HttpRequest(const char* url, const char* method, const char* headers, const char* body, int id);

// ---- The application shell ----
// Called by the game loader once the game data and options are read: logs
// "- - - - SetupPushNotifcations" and, when the option
// "EnablePushNotification" is set, registers for notifications.
void SetupPushNotifications();
// Called by the game loader after the game data is read; does nothing.
void Platform_OnGameLoaded();
// The device's idle timer is disabled while enable is false.
void OS_SetPowerSave(bool enable);
// Asks the GL view for a drawable of width x height pixels (the desktop
// window or the offscreen framebuffer follows the game's window size); the
// view writes the size it got as the graphics layer's display and window
// size. Nothing without a view.
void View_RequestSize(int width, int height);
