// The graphics group's own members: shader_enable_corner_id.
#include "Code/Builtin.h"
#include "Function/Function_Graphics.h"
#include "Graphics/Graphics_Texture.h"
#include "support/BuiltinCall.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

// Each test starts and ends with corner ids off, so the mode one test leaves cannot leak into
// another.
class GraphicsBuiltinsTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        int id;
        if (!Builtin_Find("shader_enable_corner_id", &id)) InitGraphicFunctions();
        GR_Texture_SetCornerIds(false);
    }
    void TearDown() override
    {
        GR_Texture_SetCornerIds(false);
        FunctionTest::TearDown();
    }
};

// The answer is always -1, whatever the argument. 1 and 0.51 turn the mode on and 0.5 turns it
// off. A string reports the type error and leaves the mode as it was.
TEST_F(GraphicsBuiltinsTest, CornerIdModeAlwaysAnswersMinusOne)
{
    Check({{"shader_enable_corner_id(1)", "real -1"}});
    EXPECT_TRUE(GR_Texture_GetCornerIds());
    Check({{"shader_enable_corner_id(0.5)", "real -1"}});
    EXPECT_FALSE(GR_Texture_GetCornerIds());
    Check({{"shader_enable_corner_id(0.51)", "real -1"}});
    EXPECT_TRUE(GR_Texture_GetCornerIds());
    Check({{"shader_enable_corner_id(\"1\")", "real -1", "shader_enable_corner_id: Illegal argument type"}});
    EXPECT_TRUE(GR_Texture_GetCornerIds());
    // Clears any pending error, so the next TakeError sees only the count error.
    TakeError();
    // A call with no arguments still answers -1 and reports the count error.
    VMValue result = Builtin_Call("shader_enable_corner_id", {});
    EXPECT_EQ(result.real, -1.0);
    EXPECT_EQ(TakeError(), "shader_enable_corner_id: Illegal argument count");
}

}  // namespace
}  // namespace fntest
