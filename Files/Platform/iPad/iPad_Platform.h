// C entry points of the platform layer that the engine calls: the system
// log, paths, the message box, the device identifier, the idle timer and HTTP
// transfers. They sit under the engine and reach the operating system through
// host/.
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
// is joined to the bundle directory; "." and ".." are resolved. A result that
// does not fit is refused: dest becomes the empty text.
void Path_ResolveBundle(const char* name, char* dest, int size);
// True only when path exists and is a folder.
bool DirectoryExists(const char* path);
// The process's current folder as a new managed text the caller frees; null
// when it cannot be read.
char* WorkingDirectory();
// ---- end of paths and files ----

// ---- Messages ----
// The platform's message hook; does nothing on this platform.
void ProcessMessages();
// Writes "Tarnwick: %s\n" with the text to the console (as an error: every
// caller reports a failure) and shows the text in the message box
// (ShowMessageModal); returns the index of the pressed button.
int ShowMessage(const char* text);
// The message box alone. On this platform the console is the box: it
// shows nothing more and answers 0 at once.
int ShowMessageModal(const char* text);

// ---- Device ----
// The device class the splash choice and os_device read (2 on this host).
int Device_GetModelClass();
// Copies the device identifier into the managed text *dest, reusing its
// block when large enough; when there is none, frees *dest and sets it null.
void Device_GetUniqueId(char** dest);
// The device's idle timer is disabled while enable is false.
void OS_SetPowerSave(bool enable);
// The display's orientation: 0 landscape, 1 portrait, 2 landscape flipped,
// 3 portrait flipped, -1 unknown. It is the status bar's (host/
// HostOrientation.h): portrait 1, portrait upside down 3, landscape right
// 2, landscape left 0.
int Display_GetOrientation();

// The latest accelerometer reading in units of standard gravity, as the root
// view controller stores it; 0 until the first reading (a desktop has no
// accelerometer: only scripted readings come). The tilt built-ins read it.
struct DeviceTiltReading {
    float x;
    float y;
    float z;
};
extern DeviceTiltReading DeviceTilt;

// The screen's dots per inch across and down (163 on the desktop).
float Device_GetDPI();
float Device_GetDPIY();

// ---- HTTP transfers ----
// Start an asynchronous transfer (host/HostHttp.h) tagged with the request
// id; the answer comes back through the answer function the request layer
// installs (LoadSave_HttpComplete, Support/Support_Async.h) on the main
// thread, between frames. A POST sends
// its text as a form ("Content-Type: application/x-www-form-urlencoded");
// a request sends the header lines of Http_SplitHeaderLines
// (Platform/iPad/Platform_Http.h) and its body when not empty. Null texts
// count as none; a null method is "GET".
using HttpAnswerFunction = void (*)(const void* data, int httpStatus, const char* headers, int id, int length,
                                    const char* finalUrl);
void RunnerView_SetHttpAnswer(HttpAnswerFunction answer);
void RunnerView_HttpGet(const char* url, int id);
void RunnerView_HttpPost(const char* url, const char* body, int id);
void RunnerView_HttpRequest(const char* url, const char* method, const char* headers, const char* body, int id);

// ---- External libraries (the platform's extension layer) ----
// A definition is always refused (-1) on this platform; a call checks its
// index against the table of defined functions (none) and leaves the result
// as it was.
struct VMValue;
int DLL_Define(const char* library, const char* name, int callType, int argCount, const int* argKinds,
               int resultKind);
void DLL_Call(int index, int argCount, VMValue* args, VMValue* result);
void DLL_Free(const char* name);
