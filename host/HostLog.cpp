#include "host/HostLog.h"

#include <cstdio>
#include <cstring>

void HostLog_Write(const char* text)
{
    if (text == nullptr) text = "";
    std::FILE* out = stdout;
    flockfile(out);
    fwrite_unlocked(text, 1, std::strlen(text), out);
    fputc_unlocked('\n', out);
    fflush_unlocked(out);
    funlockfile(out);
}
