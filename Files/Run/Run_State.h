// The main loop's state in one record: the frame and its clock, the game
// globals (score, lives, health and their captions, the cursor sprite, the
// transition kind, the view being drawn), the date setting, the room
// store and the carried instances, the queued game load, the count of place
// tests and the highscore table. Run_Reset puts all of it back to its
// process-start values.
#pragma once

#include "Base/Types.h"
#include "Run/Run_Date.h"
#include "Run/Run_Score.h"

class CInstance;
class CRoom;
class IBuffer;

// The action particle system's type and emitter slots.
constexpr int kActionParticleSlots = 16;

struct HighscoreEntry {
    char* name = nullptr;  // managed, or null
    int score = 0;
};

struct RunState {
    // ---- The frame (Run_Main.h) ----
    // Set by Run_Start; cleared when the frame acts on an end or abort code.
    // The platform shell ends the process once it clears.
    bool gameRunning = false;
    // Automatic drawing (draw_enable_drawevent); saved in saved games.
    bool drawEnabled = true;
    // Completed steps since the game started; saved in saved games.
    int stepCount = 0;
    // Frames counted in the last whole second (0 until one has passed).
    int fps = 0;
    // Microseconds between the previous step and this one.
    s64 deltaTime = 0;
    // display_reset: 2 or more asks the device for a reset next frame
    // (counting down), 1 resets it in this frame.
    int displayResetCounter = 0;
    // The frame clock, in microseconds of Timing_Time.
    s64 expectedStart = 0;     // when the current frame was due; then the next
    s64 secondMarker = 0;      // the due time that began the current second
    int frameCounter = 0;      // frames counted since the marker
    s64 previousStepTime = 0;
    s64 previousFrameEnd = 0;  // when the last frame ended (the debugger's frame time)

    // ---- The game globals (Run_Global.h) ----
    int score = 0;
    int lives = -1;
    double health = 100.0;
    bool showScore = true;
    bool showLives = false;
    bool showHealth = false;
    // Set when a caption action or the show_score setter runs.
    bool captionSet = false;
    // Managed texts, "Score: ", "Lives: ", "Health: " (never null after
    // Run_Reset).
    char* captionScore = nullptr;
    char* captionLives = nullptr;
    char* captionHealth = nullptr;
    int transitionKind = 0;
    int cursorSprite = -1;     // -1: none
    // The two video settings the video action stores (both take its
    // windowed choice); nothing on this platform reads them.
    bool videoWindowed[2] = {false, false};

    // ---- The action particle system (the drag-and-drop actions) ----
    // Indices of the particle layer, -1 when empty: the system the actions
    // use, and the particle types and emitters game code names by slot.
    struct ActionParticles {
        int system = -1;
        int types[kActionParticleSlots];
        int emitters[kActionParticleSlots];
        ActionParticles() { EmptySlots(); }
        void EmptySlots()
        {
            for (int& t : types) t = -1;
            for (int& e : emitters) e = -1;
        }
    } actionParticles;
    int viewCurrent = 0;       // the view being drawn

    // ---- Dates (Run_Date.h) ----
    DateState date;

    // ---- The room store and the carried instances (Run_Room.h) ----
    CRoom** rooms = nullptr;   // one slot per room index
    int roomCount = 0;
    // Copies of the persistent instances between leaving a room and
    // entering the next (in no list, not in the id map).
    CInstance** carried = nullptr;
    int carriedCount = 0;
    int carriedCapacity = 0;

    // ---- The queued game load (Run_SaveLoad.h) ----
    IBuffer* queuedLoad = nullptr;
    int queuedLoadRelease = -1;  // the buffer handle to free with it, -1 none

    // ---- Place tests (Command_Instance.h) ----
    u64 placeTests = 0;  // Command_PlaceFreeFor calls

    // ---- The highscore table (Run_Score.h) ----
    struct Highscores {
        HighscoreEntry table[kHighscoreEntries];
        int lastPlace = -1;
        bool changed = false;
        // The display's texts (managed, or null), set at their first use.
        char* caption = nullptr;
        char* nobody = nullptr;
        char* escape = nullptr;
        bool stringsSet = false;
        HighscoreDisplay display;
    } highscore;
};

extern RunState g_Run;

// Frees what the area owns (the game's rooms and carried instances, a queued
// load, the captions and highscore texts, the date's locale) and sets every field to its
// process-start value: the captions their start texts, the pending
// room-change code none, the highscore table its empty entries
// (Highscore_Init). The runner's early start-up calls it.
void Run_Reset();
