// The runner's entry on Linux.
#include "Base/Console.h"
#include "Base/MemoryManager.h"

int main(int argc, char** argv)
{
    DebugConsole->Output("\n***************************************\n"
                         "*     Vexa Games iPad Runner V0.1      *\n"
                         "***************************************\t \n");
    MemoryManager::Init();
    DebugConsole->Output("MemoryManager allocated: %d\n", MemoryManager::TotalBytes());
    return 0;
}
