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

// ---- Messages and dialogs ----
// The dialogs are the host's panels (host/HostDialog.h): in a window they are
// drawn over the game and answered with the keyboard and mouse; scripted
// input answers them too; without either a modal one answers its default at
// once (OK, No, the offered text). Before the game runs nothing is shown.
// The platform's message hook; does nothing on this platform.
void ProcessMessages();
// Writes "Tarnwick: %s\n" with the text to the console (as an error: every
// caller reports a failure; each line break of the text starts a new line)
// and shows the text in the message box (ShowMessageModal); returns the
// index of the pressed button.
int ShowMessage(const char* text);
// The modal message box titled with the window caption, one button "OK";
// returns 0 (the button's index).
int ShowMessageModal(const char* text);
// The modal question with Yes and No: 1 Yes, 0 No.
int Dialog_ShowQuestionModal(const char* caption, const char* prompt);
// The modal text input labelled with the prompt, offering the default; the
// text entered as a new managed copy through *text. Returns 1.
int Dialog_GetStringModal(const char* caption, const char* prompt, const char* defaultText, char** text);
// The window caption (the title of dialogs), set by the graphics layer's
// caption; null until set.
void Dialog_SetCaption(const char* caption);
const char* Dialog_Caption();

// The panels of asynchronous dialogs (kind: 0 text input with field1 the
// offered text, 1 question, 2 message, 3 login with field1 and field2 the
// offered user name and password). The answer function hears each panel's
// answer: ok (OK or Yes; false for No and Cancel) and its fields, valid
// during the call; it may come before DialogPanel_Show returns. Panels are
// shown one at a time, oldest first.
using DialogPanelAnswer = void (*)(int id, bool ok, const char* field1, const char* field2);
void DialogPanel_Show(int kind, const char* title, const char* text, const char* field1, const char* field2, int id,
                      DialogPanelAnswer answer);
// Takes down every panel of DialogPanel_Show without an answer.
void DialogPanel_CloseAll();
// Shows an alert with no title, the message, a cancel button (0) and another
// button (1), after the panels before it; the answer gets the button chosen.
void Platform_ShowAlert(const char* message, const char* cancel, const char* other, void (*answer)(int button));

// ---- Device ----
// The device class of the hardware model (host/HostDevice.h's machine) in
// the phone OS's model table: 0 phone, 1 retina phone (also any unlisted
// model), 2 tablet, 3 retina tablet, 4 4-inch phone, 5 and 6 the larger
// phones, 7 simulator ("x86_64", "i386"). The splash choice and os_device
// read it.
int Device_GetModelClass();
int Device_ModelCount();
// The platform's identity, os_ios (3): what os_type, Vexa_GetPlatform, the
// debugger and the profiler report.
double OS_PlatformId();
// The system version packed as os_version reads it: major << 24 |
// (minor << 12 & 0xFFFF000) | (patch & 0xFFF).
double OS_GetVersionNumber();
// The first two characters of the first preferred language, and the
// locale's region; computed once.
const char* OS_GetLanguage();
const char* OS_GetRegion();
bool OS_IsNetworkConnected();
// Analytics: nothing on this platform.
void Analytics_Event(const char* text);
void Analytics_EventExt(const char* text, int count, const char* const* keys, const double* values);
// Asks the application to open the URL (the host logs "open-url URL";
// nothing is started); returns 0.
int URL_Open(const char* url);
// The rating prompt: every '#' of message becomes a line feed (in place),
// url becomes the rating URL and an alert with the message, decline as its
// cancel button and accept as its other button is shown; returns 0.
int Shop_LeaveRating(char* message, const char* accept, const char* decline, const char* url);
// The alert's answer: button 1 opens the rating URL.
void RatingAlert_Answer(int button);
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

// Runner orientation bits (g_PlatformService.allowedOrientations,
// Platform/iPad/Platform_Service.h).
enum RunnerOrientationBit : unsigned {
    kRunnerLandscapeRight = 1,  // landscape flipped
    kRunnerLandscapeLeft = 2,   // landscape
    kRunnerPortrait = 4,
    kRunnerPortraitUpsideDown = 8,  // portrait flipped
    kRunnerAllOrientations = 15,
};
// Allows the orientations given (all four when none is): the mask becomes
// the root view's and the view is asked to present itself again.
void Display_SetAllowedOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
// The options file's four orientation flags, kept for os_lock_orientation,
// then allowed.
void Display_SetOptionOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
// Allows the options file's orientations again.
void Display_AllowOptionOrientations();

// The latest accelerometer reading in units of standard gravity, as the root
// view controller stores it; 0 until the first reading (a desktop has no
// accelerometer: only scripted readings come). The tilt built-ins read it.
struct DeviceTiltReading {
    float x;
    float y;
    float z;
};
extern DeviceTiltReading DeviceTilt;

// The screen's dots per inch across and down: the model's, else 326 for an
// odd device class and 163 for an even one.
float Device_GetDPI();
float Device_GetDPIY();

// ---- HTTP transfers ----
// Start an asynchronous transfer (host/HostHttp.h) tagged with the request
// id; the answer comes back through the request layer's answer function
// (LoadSave_HttpComplete, Support/Support_Async.h; Engine_Wire) on the main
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
