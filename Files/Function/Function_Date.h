// The date built-ins, registered by the miscellaneous group.
#pragma once

void InitDateFunctions();
