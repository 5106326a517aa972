// The scripted input of the runner's --input option: the file format and its
// errors, and the events it hands over frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iPad/ShellInput.h"

namespace {

std::string Describe(const std::vector<ShellInputEvent>& events)
{
    std::string text;
    for (const ShellInputEvent& e : events) {
        text += std::to_string(e.frame) + ":" + std::to_string((int)e.kind) + ":" + std::to_string(e.code);
        if (e.kind == ShellInputEvent::Text) text += ":" + e.text;
        if (e.kind >= ShellInputEvent::MouseDown && e.kind != ShellInputEvent::Wheel)
            text += "@" + std::to_string((int)e.x) + "," + std::to_string((int)e.y);
        text += " ";
    }
    return text;
}

TEST(ShellInputTest, ReadsEveryEventKindInFrameOrder)
{
    std::vector<ShellInputEvent> events;
    std::string error;
    ASSERT_TRUE(ShellInput_Parse("# a comment\n"
                                 "\n"
                                 "3 key up A\r\n"
                                 "2 key down a\n"
                                 "2 key down 200\n"
                                 "2 key down F11\n"
                                 "4 text  hello world\n"
                                 "5 mouse down right 10 20.5\n"
                                 "5 mouse up 1 10 20\n"
                                 "5 mouse move 3 4\n"
                                 "1 wheel -2\n"
                                 "6 touch down 2 5 6\n"
                                 "6 touch move 2 7 8\n"
                                 "7 TOUCH UP 2 7 8\n",
                                 &events, &error))
        << error;
    EXPECT_EQ(Describe(events), "1:6:-2 2:0:65 2:0:200 2:0:128 3:1:65 4:2:0:hello world 5:3:2@10,20 "
                                "5:4:1@10,20 5:5:0@3,4 6:7:2@5,6 6:8:2@7,8 7:9:2@7,8 ");
}

TEST(ShellInputTest, ReportsTheLineItCannotRead)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 key down A\n", "line 1: the frame must be a whole number of at least 1, not '0'"},
        {"\n1 key press A\n", "line 2: key takes down or up, not 'press'"},
        {"1 key down nosuch\n", "line 1: unknown key 'nosuch'"},
        {"1 key down 256\n", "line 1: unknown key '256'"},
        {"1 mouse down left 1\n", "line 1: expected: FRAME mouse down|up BUTTON X Y"},
        {"1 mouse down 4 1 2\n", "line 1: unknown button '4'"},
        {"1 touch down 64 1 2\n", "line 1: a touch names a finger 0..63, not '64'"},
        {"1 touch down 1 x 2\n", "line 1: bad position 'x 2'"},
        {"1 wheel 0\n", "line 1: wheel takes a whole number of steps other than 0"},
        {"1 text\n", "line 1: text needs the characters typed"},
        {"1 jump\n", "line 1: unknown event 'jump' (key, text, mouse, wheel, touch, pad or arcade)"},
    };
    for (const auto& c : cases) {
        std::vector<ShellInputEvent> events;
        std::string error;
        EXPECT_FALSE(ShellInput_Parse(c.text, &events, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
