// External libraries: none can be defined on this platform.
#include "Platform/iPad/iPad_Platform.h"

int DLL_Define(const char*, const char*, int, int, const int*, int)
{
    return -1;
}

void DLL_Call(int, int, VMValue*, VMValue*) {}

void DLL_Free(const char*) {}
