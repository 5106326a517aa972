#include "Game/Runner_State.h"

RunnerState g_Runner;
