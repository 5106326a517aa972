// The CD-audio back end: there is no CD drive on this platform. A drive is
// reported present; it holds no tracks and nothing plays.
#pragma once

inline int CD_Present() { return 1; }
inline int CD_Number() { return 0; }
inline int CD_Playing() { return 0; }
inline int CD_Paused() { return 0; }
inline int CD_Track() { return 0; }
inline int CD_Length() { return 0; }
inline int CD_TrackLength(int) { return 0; }
inline int CD_Position() { return 0; }
inline int CD_TrackPosition() { return 0; }
inline void CD_Init() {}
inline void CD_Play(int, int) {}
inline void CD_Stop() {}
inline void CD_Pause() {}
inline void CD_Resume() {}
inline void CD_SetPosition(int) {}
inline void CD_SetTrackPosition(int) {}
inline void CD_OpenDoor() {}
inline void CD_CloseDoor() {}
