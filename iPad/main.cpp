// The runner's entry on Linux: the application shell (iPad/RunnerShell.h)
// takes the command line and runs the application.
#include "iPad/RunnerShell.h"

int main(int argc, char** argv)
{
    return Shell_Main(argc, argv);
}
