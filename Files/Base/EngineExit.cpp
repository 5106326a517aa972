/*
 * Raises EngineExit with the status to end the run.
 */
#include "Base/EngineExit.h"

void Engine_Exit(int status)
{
    throw EngineExit{status};
}
