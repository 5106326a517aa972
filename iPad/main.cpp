// The runner's entry on Linux: the application shell (iPad/RunnerShell.h)
// takes the command line and runs the application; the packer plays game
// folders.
#include "iPad/RunnerShell.h"
#include "iPad/ShellFolder.h"

int main(int argc, char** argv)
{
    ShellPrograms programs;
    programs.packFolder = ShellFolder_Pack;
    return Shell_Main(argc, argv, programs);
}
