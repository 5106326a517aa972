// Asynchronous dialogs: each is a request of the asynchronous request list
// (Support/Support_Async.h) answered through the Dialog event (Other 63).
//
// A new dialog request is pending and joins the pending-dialog list, newest
// first; only the oldest is on screen (a platform panel, iPad_Platform.h),
// the id it shows kept until its answer. The answer completes the request
// with a status and a text; the next asynchronous stage builds the event's
// map, unlinks the request from the pending-dialog list and shows the next
// oldest one. So answers come in the order they are given and dialogs show
// oldest first.
//
// Event maps by kind:
//   0 text input  "id", "result" (the text), "value" (the text's leading
//                 decimal number, 0 for none), "status" (1 after OK)
//   1 question    "id", "result" ("1" Yes, "0" No), "value" (1, 0),
//                 "status" (1, 0)
//   2 message     "id", "status" (0)
//   3 login       "id", "username", "password", "status" (the user name's
//                 length in bytes + 1 after OK with a user name, else 0)
// Main thread only.
#pragma once

#include "Support/Support_Async.h"

enum DialogRequestKind {
    kDialogTextInput = 0,
    kDialogQuestion = 1,
    kDialogMessage = 2,
    kDialogLogin = 3,
};

class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    // Copies the texts (null stays null).
    DIALOG_REQ_CONTEXT(int kind, const char* text1, const char* text2, const char* text3);
    ~DIALOG_REQ_CONTEXT() override;

    DIALOG_REQ_CONTEXT* nextPending = nullptr;  // the next older pending dialog
    char* text1;
    char* text2;
    char* text3;
    int kind;
};

// Each queues a dialog and returns its request id.
int Dialog_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int Dialog_ShowQuestionAsync(const char* caption, const char* prompt);
int Dialog_ShowMessageAsync(const char* caption, const char* message);
int Dialog_GetLoginAsync(const char* user, const char* password);

// Shows the oldest pending dialog unless it is on screen already.
void Dialog_ShowNext();
// Completes the request of id (an unknown id does nothing): status, and the
// text (a managed block taken over) as its result.
void Dialog_SetResult(int id, int status, char* text);
// The login's answer: text is "USER#PASSWORD" (taken over), split the user
// name's length in bytes (0 after Cancel).
void Dialog_SetLoginResult(int id, int split, char* text);

// The leading decimal number of text ([sign] digits [. digits] [exponent]
// after blanks), 0 when it has none: how answers are read as numbers.
double Dialog_LeadingNumber(const char* text);

// The id of the dialog on screen, -1 for none.
int Dialog_ShownId();
// The number of dialogs waiting or on screen.
int Dialog_PendingCount();

// Forgets the pending dialogs and takes their panels down (the requests
// themselves belong to the request list).
void Dialog_Reset();
