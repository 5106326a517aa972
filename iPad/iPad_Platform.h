// Services of the application shell. The engine reaches them through the
// seams the shell hands over at launch (Shell_InstallEngineHooks,
// Engine_Wire): the game loader's game-loaded hook and the graphics layer's
// view hooks.
#pragma once

// Run once the game data and options are read: logs
// "- - - - SetupPushNotifcations" and, when the option
// "EnablePushNotification" is set, registers for notifications.
void SetupPushNotifications();
// Run once the game data is read; does nothing.
void Platform_OnGameLoaded();
// Run while the platform options are read: makes the extension objects of the
// classes the options name (Extension/Extension_Objects.h), with the
// options of the application's launch (none on this host).
void SetupExtensions();
// Asks the GL view for a drawable of width x height pixels (the desktop
// window or the offscreen framebuffer follows the game's window size); the
// view writes the size it got as the graphics layer's display and window
// size. Nothing without a view.
void View_RequestSize(int width, int height);
// The window caption hook: windowed, the text becomes the window's title;
// the force flag changes nothing here.
void View_SetCaption(const char* text, bool force);
