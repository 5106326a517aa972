// Libraries opened when first needed: every function found or none, and a
// missing library or function said once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/HostLibrary.h"

// A function libm does not have, asked of it.
double tw_not_in_libm(double x);

namespace {

#define MATH_FUNCTIONS(X) X(cos) X(sqrt)
HOST_LIBRARY(MathApi, MATH_FUNCTIONS, "libm.so.6")
#define ABSENT_FUNCTIONS(X) X(cos)
HOST_LIBRARY(AbsentApi, ABSENT_FUNCTIONS, "libtw-no-such-library.so.1")
#define PARTLY_FUNCTIONS(X) X(cos) X(tw_not_in_libm) X(sqrt)
HOST_LIBRARY(PartlyApi, PARTLY_FUNCTIONS, "libm.so.6")

TEST(HostLibrary, OpensOnFirstUseAndFindsEveryFunction)
{
    MathApi api;
    EXPECT_EQ(api.cos, nullptr);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(MathApi_Load(api));
    EXPECT_TRUE(MathApi_Load(api));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_DOUBLE_EQ(api.sqrt(2.25), 1.5);
    EXPECT_DOUBLE_EQ(api.cos(0.0), 1.0);
}

TEST(HostLibrary, MissingLibraryOrFunctionIsSaidOnce)
{
    struct Case {
        const char* what;
        bool (*load)();
        const char* line;
    } cases[] = {
        {"library", [] {
             static AbsentApi api;
             return AbsentApi_Load(api);
         },
         "HostLibrary: cannot open libtw-no-such-library.so.1: "},
        {"function", [] {
             static PartlyApi api;
             return PartlyApi_Load(api);
         },
         "HostLibrary: libm.so.6 has no tw_not_in_libm\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(c.load()) << c.what;
        EXPECT_FALSE(c.load()) << c.what;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find(c.line), 0u) << c.what << ": " << out;
        EXPECT_EQ(out.find("HostLibrary", 1), std::string::npos) << c.what << ": " << out;
    }
}

// Asking whether a library is in the process loads nothing and says nothing.
TEST(HostLibrary, IsOpenOnlyLooks)
{
    testing::internal::CaptureStdout();
    EXPECT_TRUE(HostLibrary_IsOpen("libm.so.6"));
    EXPECT_FALSE(HostLibrary_IsOpen("libtw-no-such-library.so.1"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
