/*
 * Routes the runner's messages, questions, text input, panels and alerts to the host dialog layer.
 * Modal calls build a HostDialogRequest and block in HostDialog_RunModal. Panels and alerts use
 * HostDialog_Show with a callback. All panels share one answer function in g_PlatformService,
 * while each alert keeps its own function under a numbered token until it is answered. The caption
 * from Dialog_SetCaption titles plain messages only.
 */
#include <string>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Platform/iPad/Platform_Service.h"
#include "Platform/iPad/iPad_Platform.h"
#include "host/HostDialog.h"

namespace {

// Turns null into an empty string, so requests never hold null text.
std::string Text(const char* text)
{
    return text != nullptr ? text : "";
}

// Every panel answers into the single function last given to DialogPanel_Show, with its id to tell
// panels apart.
void PanelAnswered(void*, int id, const HostDialogAnswer& answer)
{
    if (g_PlatformService.dialogPanelAnswer != nullptr)
        g_PlatformService.dialogPanelAnswer(id, answer.ok, answer.field1.c_str(), answer.field2.c_str());
}

// The entry is erased before the function runs, so a token answers at most once and an unknown
// token does nothing. The function may open another alert without touching this entry. ok maps to
// 1, anything else to 0.
void AlertAnswered(void*, int token, const HostDialogAnswer& answer)
{
    auto found = g_PlatformService.alertAnswers.find(token);
    if (found == g_PlatformService.alertAnswers.end()) return;
    void (*function)(int) = found->second;
    g_PlatformService.alertAnswers.erase(found);
    if (function != nullptr) function(answer.ok ? 1 : 0);
}

}  // namespace

int ShowMessage(const char* text)
{
    // One console line per line of the text.
    std::string line = "Tarnwick: ";
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        // A CR LF pair keeps only the LF, and a lone CR becomes an LF.
        if (*c == '\r' && c[1] == '\n') continue;
        line += *c == '\r' ? '\n' : *c;
    }
    ErrorConsole->Output("%s\n", line.c_str());
    // The modal box gets the original, unconverted text.
    return ShowMessageModal(text);
}

int ShowMessageModal(const char* text)
{
    HostDialogRequest request;
    request.kind = HostDialogKind::Message;
    request.title = g_PlatformService.dialogCaption;
    request.text = Text(text);
    HostDialog_RunModal(request);
    return 0;
}

int Dialog_ShowQuestionModal(const char* caption, const char* prompt)
{
    HostDialogRequest request;
    request.kind = HostDialogKind::Question;
    request.title = Text(caption);
    request.text = Text(prompt);
    // Only the ok flag matters: 1 for yes, 0 otherwise.
    return HostDialog_RunModal(request).ok ? 1 : 0;
}

int Dialog_GetStringModal(const char*, const char* prompt, const char* defaultText, char** text)
{
    // The input panel shows the prompt as its title, not the caption.
    HostDialogRequest request;
    request.kind = HostDialogKind::TextInput;
    request.text = Text(prompt);
    request.field1 = Text(defaultText);
    HostDialogAnswer answer = HostDialog_RunModal(request);
    // The field's content is returned whether or not the panel was confirmed, and the result is 1
    // either way. The copy is managed, so the caller frees it.
    if (text != nullptr) *text = MEM_STRDUP(answer.field1.c_str());
    return 1;
}

void Dialog_SetCaption(const char* caption)
{
    g_PlatformService.dialogCaption = Text(caption);
}

const char* Dialog_Caption()
{
    return g_PlatformService.dialogCaption.c_str();
}

void DialogPanel_Show(int kind, const char* title, const char* text, const char* field1, const char* field2, int id,
                      DialogPanelAnswer answer)
{
    HostDialogRequest request;
    // kind is cast straight to HostDialogKind, so callers must pass the host's numbering.
    request.kind = (HostDialogKind)kind;
    request.title = Text(title);
    request.text = Text(text);
    request.field1 = Text(field1);
    request.field2 = Text(field2);
    // Replaces the answer function for every open panel, not only this one.
    g_PlatformService.dialogPanelAnswer = answer;
    HostDialog_Show(request, PanelAnswered, nullptr, id);
}

void DialogPanel_CloseAll()
{
    // Cancels by the panel callback; alerts are shown with AlertAnswered instead.
    HostDialog_Cancel(PanelAnswered, nullptr);
}

void Platform_ShowAlert(const char* message, const char* cancel, const char* other, void (*answer)(int button))
{
    HostDialogRequest request;
    request.kind = HostDialogKind::Alert;
    request.text = Text(message);
    request.cancelButton = Text(cancel);
    request.otherButton = Text(other);
    // The answer is stored before the alert is shown, so an immediate answer finds it.
    int token = g_PlatformService.nextAlert++;
    g_PlatformService.alertAnswers[token] = answer;
    HostDialog_Show(request, AlertAnswered, nullptr, token);
}

// Does nothing on this platform.
void ProcessMessages() {}
