// The window's root view controller; its view is the GL view. It answers the
// host's rotation questions from the allowed orientations
// (g_PlatformService.allowedOrientations), stores the accelerometer's readings as the tilt
// (DeviceTilt), presents and dismisses the runner's screens (the game
// service's screens, the settings screen), and moves its view out of the
// keyboard's way while a dialog's text field is edited. Main thread only.
#pragma once

#include "Base/Types.h"
#include "Platform/iPad/Platform_Service.h"
#include "host/HostAccelerometer.h"
#include "host/HostOrientation.h"

class EAGLView;

// A rectangle in window points.
struct ViewRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// A screen the controller presents over its view.
class RunnerScreen {
public:
    virtual ~RunnerScreen() = default;
    // The controller took the screen down.
    virtual void Dismissed() {}
};

class AppSettingsScreen;

// Hears the settings screen close.
class ISettingsScreenDelegate {
public:
    virtual ~ISettingsScreenDelegate() = default;
    virtual void SettingsViewControllerDidEnd(AppSettingsScreen* screen) = 0;
};

// The in-app settings screen: it edits the user settings of the development
// download (host/HostSettings.h), "host_ip_address_preference" and
// "host_port_preference", and tells its delegate when it closes.
class AppSettingsScreen : public RunnerScreen {
public:
    explicit AppSettingsScreen(ISettingsScreenDelegate* delegate) : delegate(delegate) {}
    // Sets one of the two settings (others are ignored); false when ignored.
    bool Edit(const char* key, const char* value);
    // The screen's Done button: its delegate hears that it closed.
    void Done();

    ISettingsScreenDelegate* delegate;
};

// Keyboard avoidance: a text field whose middle line lies between 20 % and
// 80 % of the view's height moves the view by 0 to kKeyboardMaxDistance
// points.
constexpr double kKeyboardMaxDistance = 162.0;

// The accelerometer's update interval the controller asks for.
constexpr double kAccelerometerInterval = 0.02;

class RunnerViewController : public IHostRotationDelegate,
                             public IHostAccelerometerDelegate,
                             public ISettingsScreenDelegate {
public:
    explicit RunnerViewController(EAGLView* view) : view(view) {}
    ~RunnerViewController() override;

    // The view is loaded: the controller becomes the root view controller
    // (g_Shell.rootViewController), the rotation delegate and the
    // accelerometer's delegate.
    void ViewDidLoad();

    // ---- Rotation ----
    // The interface-orientation mask bits (1 << orientation) of every runner
    // bit set in the allowed orientations.
    unsigned SupportedInterfaceOrientations() override;
    // By the device's orientation: 1..4 when its runner bit is allowed, face
    // up and down never, anything else always. While a text field is edited
    // the view is first placed for it again.
    bool ShouldAutorotate() override;
    // The same rule by an interface orientation (1..4; others allowed).
    bool ShouldAutorotateToInterfaceOrientation(int orientation);
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;

    // ---- Accelerometer ----
    void AccelerometerDidAccelerate(double x, double y, double z) override;

    // ---- Presented screens ----
    // Presents screen over the view (one at a time: a screen already up is
    // dismissed first); the controller does not own it.
    void PresentViewController(RunnerScreen* screen);
    // Takes the presented screen down; nothing when none is up.
    void DismissViewController();
    RunnerScreen* PresentedViewController() const { return m_presented; }
    // The game service's screens finished.
    void LeaderboardViewControllerDidFinish() { DismissViewController(); }
    void AchievementViewControllerDidFinish() { DismissViewController(); }
    void GameCenterViewControllerDidFinish() { DismissViewController(); }

    // The settings screen, made on first use with this controller as its
    // delegate; it stays for the process.
    AppSettingsScreen* AppSettingsViewController();
    void SettingsViewControllerDidEnd(AppSettingsScreen* screen) override;

    // ---- Keyboard avoidance ----
    // A dialog's text field (its bounds in window points) begins editing: the
    // view moves up out of the keyboard's way.
    void TextFieldDidBeginEditing(const ViewRect& field);
    // Places the view for the edited field.
    void TextFieldAnimate();
    // The view goes back to where it was.
    void TextFieldDidEndEditing();
    // The view's frame in window points: its place and the drawable's size.
    ViewRect ViewFrame() const;
    double AnimatedDistance() const { return m_animatedDistance; }
    bool InTextField() const { return m_inTextField; }

    EAGLView* view;

private:
    AppSettingsScreen* m_settings = nullptr;
    RunnerScreen* m_presented = nullptr;
    double m_viewX = 0;  // the view's place in the window (points)
    double m_viewY = 0;
    double m_animatedDistance = 0;
    ViewRect m_originalFrameTextField;
    ViewRect m_textFieldRect;
    bool m_inTextField = false;
};

// The distance (whole points, 0..kKeyboardMaxDistance) a view of height h
// whose top is at y moves for a field whose middle line is at fieldMiddle
// (window points).
double RunnerView_KeyboardDistance(double fieldMiddle, double y, double h);
