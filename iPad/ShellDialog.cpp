/*
 * Presents the host's dialog panels in the shell's GL window. The host reaches this code through
 * the presenter that ShellDialog_Install registers. It asks Windowed, and it calls ModalPass while
 * a modal panel waits. ModalPass serves the debugger, hands over scripted input, then draws the
 * visible panel over a dimmed window and presents it, restoring the game's framebuffer, flip and
 * viewport afterwards. ShellDialog_DrawOverFrame instead draws a non-modal panel over the game's
 * finished frame. DrawPanel lays the panel out in window pixels and writes each field's and
 * button's rectangle, in points, back into the panel for the host's hit tests.
 */
#include "iPad/ShellDialog.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base/UTF8.h"
#include "Debug/Debugger.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "host/HostDialog.h"
#include "host/HostGL.h"
#include "iPad/ES2Renderer.h"
#include "iPad/ShellInput.h"
#include "iPad/Shell_State.h"

namespace {

// Colours (alpha, blue, green, red from the top byte down).
constexpr u32 kPanelBorder = 0xFFB4B4B4u;
constexpr u32 kPanelFill = 0xFF302820u;
constexpr u32 kFieldFill = 0xFF101010u;
constexpr u32 kFieldFocus = 0xFFE0A040u;
constexpr u32 kButtonFill = 0xFF605850u;
constexpr u32 kText = 0xFFFFFFFFu;
constexpr u32 kLabel = 0xFFC0C0C0u;
constexpr float kModalDim = 0.15f;

constexpr int kPad = 10;
constexpr int kGap = 6;
constexpr int kPanelWidthMax = 440;
constexpr int kButtonWidthMin = 70;

// True only when the host GL window is open in windowed mode; both drawing paths draw nothing
// otherwise.
bool Windowed()
{
    return HostGL_IsOpen() && HostGL_Mode() == HostGLMode::Windowed;
}

int LineHeight()
{
    return (int)GR_Debug_LineHeight();
}

int Width(const std::string& text)
{
    return GR_Debug_TextWidth(text.c_str(), kDebugTextMax);
}

// The text's lines: broken at line breaks and wrapped at spaces to width.
std::vector<std::string> Wrap(const std::string& text, int width)
{
    std::vector<std::string> lines;
    std::string line, word;
    // A word joins the current line unless that line is non-empty and the joined text would exceed
    // width, so a word wider than width stands alone on its line, unbroken.
    auto flushWord = [&] {
        std::string joined = line.empty() ? word : line + " " + word;
        if (!line.empty() && Width(joined) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = joined;
        }
        word.clear();
    };
    // The loop runs one past the end with a sentinel '\n' so the last word and line are flushed;
    // "one two\nthree" at a width that fits "one two" gives "one two" and "three".
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : '\n';
        if (c == ' ') {
            flushWord();
        } else if (c == '\n' || c == '\r') {
            flushWord();
            lines.push_back(line);
            line.clear();
            // A "\r\n" pair counts as a single break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            word += c;
        }
    }
    while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    // Trailing empty lines were dropped above; text with no visible line yields no lines, so
    // DrawPanel adds no gap for it.
    if (lines.size() == 1 && lines[0].empty()) lines.clear();
    return lines;
}

// The end of text that fits in width.
std::string Tail(const std::string& text, int width)
{
    size_t start = 0;
    // Drops leading bytes one UTF-8 character at a time (its continuation bytes 10xxxxxx go with
    // it) until the rest fits; the result is empty when nothing fits.
    while (start < text.size() && Width(text.substr(start)) > width) {
        ++start;
        while (start < text.size() && ((unsigned char)text[start] & 0xC0) == 0x80) ++start;
    }
    return text.substr(start);
}

std::string Stars(const std::string& text)
{
    std::string stars;
    // One star per UTF-8 character, counting only bytes that are not continuation bytes: "héllo",
    // six bytes, shows five stars.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) stars += '*';
    return stars;
}

void Box(u32 border, u32 fill, int x, int y, int w, int h)
{
    // The fill is inset one pixel on each side, leaving a one-pixel border in the first colour.
    GR_Draw_QuadColour(border, (float)x, (float)y, (float)w, (float)h);
    GR_Draw_QuadColour(fill, (float)(x + 1), (float)(y + 1), (float)(w - 2), (float)(h - 2));
}

HostDialogRect Points(int x, int y, int w, int h)
{
    // Window pixels become points by dividing by the content scale, or by 1.0 when the scale is
    // not positive; at scale 2 a field at pixel (100, 40) is recorded at point (50, 20).
    double s = g_Shell.contentScale > 0 ? g_Shell.contentScale : 1.0;
    return HostDialogRect{x / s, y / s, w / s, h / s};
}

// Draws the panel centred in w x h pixels (inside the overlay's bracket).
void DrawPanel(HostDialogPanel& p, int w, int h)
{
    const int lineHeight = LineHeight();
    // The panel is the window width less the padding, capped at 440 and never under 120: a
    // 1024-pixel window gives 440, leaving 420 for text.
    const int panelWidth = std::max(120, std::min(w - 2 * kPad, kPanelWidthMax));
    const int inner = panelWidth - 2 * kPad;
    std::vector<std::string> title = Wrap(p.request.title, inner);
    std::vector<std::string> text = Wrap(p.request.text, inner);
    const bool login = p.request.kind == HostDialogKind::Login;
    const int fieldHeight = lineHeight + 8;
    const int buttonHeight = lineHeight + 10;

    // The height sums the padding, the wrapped lines, a gap after each non-empty block, each field
    // (with its label line in a login) and the button row, matching the drawing steps below.
    int height = kPad + (int)title.size() * lineHeight + (title.empty() ? 0 : kGap) + (int)text.size() * lineHeight +
                 (text.empty() ? 0 : kGap) + p.fieldCount * ((login ? lineHeight : 0) + fieldHeight + kGap) +
                 buttonHeight + kPad;
    int x0 = (w - panelWidth) / 2;
    // A panel taller than the window starts at the window's top rather than above it.
    int y = std::max(0, (h - height) / 2);
    Box(kPanelBorder, kPanelFill, x0, y, panelWidth, height);
    y += kPad;
    for (const std::string& line : title) {
        GR_Debug_DrawText(kText, line.c_str(), kDebugTextMax, (float)(x0 + kPad), (float)y, 1.0f, 1.0f);
        y += lineHeight;
    }
    if (!title.empty()) y += kGap;
    for (const std::string& line : text) {
        // Body text uses the label colour under a title and the full text colour without one.
        GR_Debug_DrawText(title.empty() ? kText : kLabel, line.c_str(), kDebugTextMax, (float)(x0 + kPad), (float)y,
                          1.0f, 1.0f);
        y += lineHeight;
    }
    if (!text.empty()) y += kGap;

    // Login panels label field 0 as the user name and field 1 as the password; other kinds show
    // unlabelled fields.
    static const char* const kLoginLabels[kHostDialogMaxFields] = {"User name", "Password"};
    for (int i = 0; i < p.fieldCount; ++i) {
        if (login) {
            GR_Debug_DrawText(kLabel, kLoginLabels[i], kDebugTextMax, (float)(x0 + kPad), (float)y, 1.0f, 1.0f);
            y += lineHeight;
        }
        const std::string& value = i == 0 ? p.request.field1 : p.request.field2;
        // The cursor mark is appended before Tail so the focused field keeps its end, with the
        // mark, in view; Tail's width leaves four pixels on each side.
        std::string shown = login && i == 1 ? Stars(value) : value;
        if (i == p.focus) shown += "_";
        Box(i == p.focus ? kFieldFocus : kPanelBorder, kFieldFill, x0 + kPad, y, inner, fieldHeight);
        std::string visible = Tail(shown, inner - 8);
        GR_Debug_DrawText(kText, visible.c_str(), kDebugTextMax, (float)(x0 + kPad + 4), (float)(y + 4), 1.0f, 1.0f);
        // Recorded in points for the host's click tests and rewritten each time the panel is
        // drawn.
        p.fieldAt[i] = Points(x0 + kPad, y, inner, fieldHeight);
        y += fieldHeight + kGap;
    }

    int right = x0 + panelWidth - kPad;
    // Buttons are placed right to left starting from the last, each at least 70 pixels wide or its
    // label plus 20, so the first button ends up leftmost.
    for (int i = p.buttonCount - 1; i >= 0; --i) {
        int bw = std::max(kButtonWidthMin, Width(p.buttons[i]) + 20);
        int bx = right - bw;
        Box(kPanelBorder, kButtonFill, bx, y, bw, buttonHeight);
        GR_Debug_DrawText(kText, p.buttons[i].c_str(), kDebugTextMax, (float)(bx + (bw - Width(p.buttons[i])) / 2),
                          (float)(y + 5), 1.0f, 1.0f);
        p.buttonAt[i] = Points(bx, y, bw, buttonHeight);
        right = bx - kGap;
    }
}

void DrawInOverlay(HostDialogPanel& p)
{
    int w = 0, h = 0;
    HostGL_GetSize(&w, &h);
    GR_Debug_BeginOverlay(w, h);
    DrawPanel(p, w, h);
    GR_Debug_EndOverlay();
}

class Presenter : public IHostDialogPresenter {
public:
    bool Windowed() override { return ::Windowed(); }

    void ModalPass() override
    {
        // An attached debugger's link is served while the game waits.
        Debugger_ServiceTick();
        // Scripted input of the frame after the one waiting may answer.
        if (g_Shell.mainView != nullptr) ShellInput_Deliver(g_Shell.mainView->renderer->engineFrames + 2);
        HostDialogPanel* panel = HostDialog_Visible();
        // Offscreen, with no panel, or before the graphics device is ready, only the debugger and
        // input are served.
        if (panel == nullptr || !::Windowed() || !g_GraphicsDevice.initialised) return;
        HostGL_MakeCurrent();
        // The game's drawing so far goes where it was meant to go first.
        Graphics::Flush();
        // The game's framebuffer, flip and viewport are saved so its next drawing goes where it
        // would have gone without the dialog.
        u32 framebuffer = GR_GetCurrentFramebuffer();
        int flip = g_RenderTargetFlip;
        int viewport[4];
        std::copy(std::begin(g_GraphicsDevice.glViewport), std::end(g_GraphicsDevice.glViewport), viewport);
        BindFrameBuffer(HostGL_Framebuffer());
        GR_SetRenderTargetFlip(1);
        GLboolean mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        // All colour channels are written and scissoring is off so the dim clear covers the whole
        // window.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(kModalDim, kModalDim, kModalDim, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawInOverlay(*panel);
        // Presented at once because the game step is held inside this pass.
        HostGL_Present();
        // The saved mask, framebuffer, flip and viewport are put back before the pass returns to
        // the waiting game.
        glColorMask(mask[0], mask[1], mask[2], mask[3]);
        BindFrameBuffer(framebuffer);
        GR_SetRenderTargetFlip(flip);
        GR_SetGLViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
};

// Lives for the whole program, since the host holds its address from ShellDialog_Install until
// ShellDialog_Remove.
Presenter g_Presenter;

}  // namespace

void ShellDialog_Install()
{
    HostDialog_SetPresenter(&g_Presenter);
}

void ShellDialog_Remove()
{
    HostDialog_SetPresenter(nullptr);
}

void ShellDialog_DrawOverFrame()
{
    HostDialogPanel* panel = HostDialog_Visible();
    // Modal panels are skipped because ModalPass draws them; nothing is presented here, and the
    // frame's own presentation shows the panel.
    if (panel == nullptr || panel->modal || !Windowed() || !g_GraphicsDevice.initialised) return;
    HostGL_MakeCurrent();
    BindFrameBuffer(HostGL_Framebuffer());
    DrawInOverlay(*panel);
}
