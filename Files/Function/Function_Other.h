// The built-ins of other platforms' services that do nothing here: the
// Steam store client's (82 names, each checking its arguments and returning
// its default) and Windows 8's (33 names, each printing "Windows8
// functionality not supported" and returning 0).
#pragma once

void InitSteamFunctions();
void InitWin8Functions();
