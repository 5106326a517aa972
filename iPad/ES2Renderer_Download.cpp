// States 3 to 7 of the frame state machine: the development download (the
// settings, the transfer of "GameAssetsIOS.zip", its expansion). The
// download comes with the HTTP transfers; until then this stand-in fails
// over at once: the packaged game is started instead (state 8), and when
// there is none the game loader reports it missing and the run ends.
#include "iPad/ES2Renderer.h"
#include "iPad/RunnerShell.h"

void ES2Renderer::StepDownload()
{
    Platform_Log("No development download on this platform: starting the packaged game");
    GameInBundle = true;
    FrameState = 8;
}
