#include "Base/Console.h"
#include "Platform/iPad/iPad_Platform.h"

int ShowMessage(const char* text)
{
    ErrorConsole->Output("Tarnwick: %s\n", text != nullptr ? text : "");
    return ShowMessageModal(text);
}

int ShowMessageModal(const char*)
{
    return 0;
}

void ProcessMessages() {}
