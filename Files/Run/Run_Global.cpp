/*
 * Holds the single run state g_Run and the setters the built-ins use to change it. Run_Reset frees
 * every string g_Run owns (the captions, the highscore names and texts, the display font name) and
 * the game's rooms, then value-initialises g_Run and gives it fresh default captions, so it can be
 * called again on a state that already owns strings. The lives and health setters raise their No
 * More events only when the value crosses from positive to non-positive, not on every write of a
 * low value. Game_RegisterConstants publishes the event and mouse-button numbers as named real
 * constants.
 */
#include "Run/Run_Global.h"

#include <cstdio>

#include "Base/MemoryManager.h"
#include "Code/Constants.h"
#include "IO/IO_Main.h"
#include "Object/Events.h"
#include "Object/Object_Event.h"
#include "Code/World.h"
#include "Game/Room_Change.h"
#include "Run/Run_Draw.h"
#include "Run/Run_Room.h"
#include "Run/Run_SaveLoad.h"

RunState g_Run;

void Run_Reset()
{
    // Run_FreeGame runs while g_Run still holds the room store and carried instances; after the
    // overwrite below those pointers would be lost without being freed.
    Run_FreeGame();
    MEM_FREE(g_Run.captionScore);
    MEM_FREE(g_Run.captionLives);
    MEM_FREE(g_Run.captionHealth);
    RunState::Highscores& h = g_Run.highscore;
    for (HighscoreEntry& e : h.table) MEM_FREE(e.name);
    MEM_FREE(h.caption);
    MEM_FREE(h.nobody);
    MEM_FREE(h.escape);
    MEM_FREE(h.display.fontName);
    Date_Reset();
    RoomDraw_Reset();
    // This must follow every free above, since it drops the pointers; the three captions are then
    // built again from the default texts.
    g_Run = RunState{};
    Game_SetCaption(&g_Run.captionScore, "Score: ");
    Game_SetCaption(&g_Run.captionLives, "Lives: ");
    Game_SetCaption(&g_Run.captionHealth, "Health: ");
    // NewRoomCode is a separate global, not a field of g_Run, so the overwrite above does not
    // reset it.
    NewRoomCode = ROOM_CODE_NONE;
    Highscore_Init();
}

void Game_SetCaption(char** caption, const char* text)
{
    // The old caption is freed before the copy is made, so text must not be the caption being
    // replaced.
    MEM_FREE(*caption);
    *caption = MEM_STRDUP(text != nullptr ? text : "");
}

void Game_SetLives(int lives)
{
    int old = g_Run.lives;
    g_Run.lives = lives;
    // Only the crossing raises the event. For example, 1 to 0 or 3 to -2 raises No More Lives,
    // while 0 to -1 does not, and neither does -1 to -5 (StartGame sets lives to -1).
    if (old >= 1 && lives <= 0) PerformEventAll(EVENT_OTHER, OTHER_NO_MORE_LIVES);
}

void Game_SetHealth(double health)
{
    double old = g_Run.health;
    g_Run.health = health;
    // The test is strictly above 0, so 0.5 to 0 raises No More Health, but a health already at 0
    // going to -10 does not.
    if (old > 0 && health <= 0) PerformEventAll(EVENT_OTHER, OTHER_NO_MORE_HEALTH);
}

void Game_SetScore(int score)
{
    g_Run.score = score;
}

void Game_SetShowScore(bool shown)
{
    g_Run.showScore = shown;
    // Of the three show switches, only the score one marks the caption as set.
    g_Run.captionSet = true;
}

void Game_SetShowLives(bool shown)
{
    g_Run.showLives = shown;
}

void Game_SetShowHealth(bool shown)
{
    g_Run.showHealth = shown;
}

void Game_SetCaptions(bool score, bool lives, bool health, const char* scoreText, const char* livesText,
                      const char* healthText)
{
    g_Run.showScore = score;
    g_Run.showLives = lives;
    g_Run.showHealth = health;
    Game_SetCaption(&g_Run.captionScore, scoreText);
    Game_SetCaption(&g_Run.captionLives, livesText);
    Game_SetCaption(&g_Run.captionHealth, healthText);
    g_Run.captionSet = true;
}

void Game_SetCursorSprite(int sprite)
{
    g_Run.cursorSprite = sprite;
}

void Game_SetTransitionKind(int kind)
{
    g_Run.transitionKind = kind;
}

void Game_SetVideoWindowed(bool windowed)
{
    // Both slots always get the same value.
    g_Run.videoWindowed[0] = windowed;
    g_Run.videoWindowed[1] = windowed;
}

void Game_SetDrawEnabled(bool on)
{
    g_Run.drawEnabled = on;
}

void Game_RequestDisplayReset()
{
    // A value of 1 makes the next unpaused Run_Frame reset the device and clear the counter.
    // Values of 2 or more are counted down first, one per frame.
    g_Run.displayResetCounter = 1;
}

void Game_RegisterConstants()
{
    struct Named {
        const char* name;
        int value;
    };
    static const Named kConstants[] = {
        {"mb_any", kIOButtonAny},
        {"mb_none", kIOButtonNone},
        {"mb_left", kIOButtonLeft},
        {"mb_right", kIOButtonRight},
        {"mb_middle", kIOButtonMiddle},
        {"ev_create", EVENT_CREATE},
        {"ev_destroy", EVENT_DESTROY},
        {"ev_step", EVENT_STEP},
        {"ev_alarm", EVENT_ALARM},
        {"ev_keyboard", EVENT_KEYBOARD},
        {"ev_mouse", EVENT_MOUSE},
        {"ev_collision", EVENT_COLLISION},
        {"ev_other", EVENT_OTHER},
        {"ev_draw", EVENT_DRAW},
        {"ev_keypress", EVENT_KEYPRESS},
        {"ev_keyrelease", EVENT_KEYRELEASE},
        {"ev_left_button", MOUSE_LEFT_BUTTON},
        {"ev_right_button", MOUSE_RIGHT_BUTTON},
        {"ev_middle_button", MOUSE_MIDDLE_BUTTON},
        {"ev_no_button", MOUSE_NO_BUTTON},
        {"ev_left_press", MOUSE_LEFT_PRESS},
        {"ev_right_press", MOUSE_RIGHT_PRESS},
        {"ev_middle_press", MOUSE_MIDDLE_PRESS},
        {"ev_left_release", MOUSE_LEFT_RELEASE},
        {"ev_right_release", MOUSE_RIGHT_RELEASE},
        {"ev_middle_release", MOUSE_MIDDLE_RELEASE},
        {"ev_mouse_enter", MOUSE_ENTER},
        {"ev_mouse_leave", MOUSE_LEAVE},
        {"ev_global_press", MOUSE_GLOBAL_PRESS},
        {"ev_global_release", MOUSE_GLOBAL_RELEASE},
    };
    // Constants are registered in table order, followed by the joystick names, the later table,
    // the user events and the last table.
    for (const Named& c : kConstants) Constant_AddReal(c.name, c.value);
    // ev_joystick1_left .. ev_joystick2_button8.
    static const char* const kDirections[] = {"left", "right", "up", "down"};
    // snprintf cuts off any name longer than the buffer instead of writing past it.
    char name[48];
    for (int stick = 1; stick <= 2; ++stick) {
        // Each stick's events form a block starting at its left direction. Direction d is at base
        // + d, and button b is at base + MOUSE_JOYSTICK_FIRST_BUTTON + b - 1, so button 1 of stick
        // 2 is MOUSE_JOYSTICK2_LEFT + MOUSE_JOYSTICK_FIRST_BUTTON. kDirections has four names, so
        // MOUSE_JOYSTICK_DIRECTIONS must not exceed 4.
        int base = stick == 1 ? MOUSE_JOYSTICK1_LEFT : MOUSE_JOYSTICK2_LEFT;
        for (int d = 0; d < MOUSE_JOYSTICK_DIRECTIONS; ++d) {
            std::snprintf(name, sizeof name, "ev_joystick%d_%s", stick, kDirections[d]);
            Constant_AddReal(name, base + d);
        }
        for (int b = 1; b <= MOUSE_JOYSTICK_BUTTONS; ++b) {
            std::snprintf(name, sizeof name, "ev_joystick%d_button%d", stick, b);
            Constant_AddReal(name, base + MOUSE_JOYSTICK_FIRST_BUTTON + b - 1);
        }
    }
    static const Named kAfterJoysticks[] = {
        {"ev_global_left_button", MOUSE_GLOBAL_LEFT_BUTTON},
        {"ev_global_right_button", MOUSE_GLOBAL_RIGHT_BUTTON},
        {"ev_global_middle_button", MOUSE_GLOBAL_MIDDLE_BUTTON},
        {"ev_global_left_press", MOUSE_GLOBAL_LEFT_PRESS},
        {"ev_global_right_press", MOUSE_GLOBAL_RIGHT_PRESS},
        {"ev_global_middle_press", MOUSE_GLOBAL_MIDDLE_PRESS},
        {"ev_global_left_release", MOUSE_GLOBAL_LEFT_RELEASE},
        {"ev_global_right_release", MOUSE_GLOBAL_RIGHT_RELEASE},
        {"ev_global_middle_release", MOUSE_GLOBAL_MIDDLE_RELEASE},
        {"ev_mouse_wheel_up", MOUSE_WHEEL_UP},
        {"ev_mouse_wheel_down", MOUSE_WHEEL_DOWN},
        {"ev_outside", OTHER_OUTSIDE_ROOM},
        {"ev_boundary", OTHER_INTERSECT_BOUNDARY},
        {"ev_game_start", OTHER_GAME_START},
        {"ev_game_end", OTHER_GAME_END},
        {"ev_room_start", OTHER_ROOM_START},
        {"ev_room_end", OTHER_ROOM_END},
        {"ev_no_more_lives", OTHER_NO_MORE_LIVES},
        {"ev_animation_end", OTHER_ANIMATION_END},
        {"ev_end_of_path", OTHER_END_OF_PATH},
        {"ev_no_more_health", OTHER_NO_MORE_HEALTH},
    };
    for (const Named& c : kAfterJoysticks) Constant_AddReal(c.name, c.value);
    // The user events are consecutive other sub-events starting at OTHER_USER0; for example,
    // ev_user3 is OTHER_USER0 + 3.
    for (int u = 0; u < OTHER_USER_COUNT; ++u) {
        std::snprintf(name, sizeof name, "ev_user%d", u);
        Constant_AddReal(name, OTHER_USER0 + u);
    }
    static const Named kLast[] = {
        {"ev_close_button", OTHER_CLOSE_BUTTON},
        {"ev_step_normal", STEP_NORMAL},
        {"ev_step_begin", STEP_BEGIN},
        {"ev_step_end", STEP_END},
        {"ev_gui", DRAW_GUI},
    };
    for (const Named& c : kLast) Constant_AddReal(c.name, c.value);
}
