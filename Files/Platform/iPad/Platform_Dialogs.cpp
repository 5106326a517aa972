#include "Base/Console.h"
#include "Platform/iPad/iPad_Platform.h"

int ShowMessage(const char* text)
{
    DebugConsole->Output("Tarnwick: %s\n", text != nullptr ? text : "");
    return 0;
}
