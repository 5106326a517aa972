// The achievement, leaderboard and cloud built-ins: their argument checks,
// what they queue, the mappings' limit, and the cloud saves' results.
#include <cstdio>
#include <cstring>
#include <string>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Function/iPad/Platform_GameService.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Platform/AchievementQueue.h"
#include "Support/Support_Async.h"
#include "Support/Support_DSNative.h"
#include "support/MapText.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

// The fixture adds the Vexa group only when achievement_login is not yet registered. It resets the
// queue and the game service both before and after each test, so queued posts and mappings never
// carry from one test to the next.
class AchievementBuiltinsTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        int id;
        if (!Builtin_Find("achievement_login", &id)) InitVexaFunctions();
        // The reset comes before the init, so the queue starts empty.
        AchievementQueue_Reset();
        AchievementQueue_Init();
        GameService_Reset();
    }
    void TearDown() override
    {
        AchievementQueue_Reset();
        GameService_Reset();
        FunctionTest::TearDown();
    }
};

TEST_F(AchievementBuiltinsTest, ChecksTheirArgumentsAndQueueOnlyWhatTheyMay)
{
    // Without the service nothing is queued.
    Check({{"achievement_post_score(\"lb\", 1)", "real 0"}, {"achievement_available()", "real 0"}});
    // While the service is unavailable, even a well-formed score post queues nothing.
    EXPECT_EQ(AchievementQueue_Count(), 0);

    // From here on the queue accepts posts.
    AchievementQueue_SetAvailable(true);
    Check({
        {"achievement_available()", "real 1"},
        {"achievement_available(1)", "real 0", "Illegal argument count"},
        {"achievement_login(1)", "real 0", "Illegal argument count"},
        {"achievement_post(5, 1)", "real 0", "Illegal argument type"},
        {"achievement_post(\"a\", \"1\")", "real 0", "Illegal argument type"},
        {"achievement_post_score(\"lb\")", "real 0", "Illegal argument count"},
        {"achievement_increment(\"a\", 1, 2)", "real 0", "Illegal argument count"},
        // Scores are truncated toward zero (and saturate); achievement posts
        // wait for a signed-in answer, score posts do not.
        {"achievement_post_score(\"p\", 12.9)", "real 0"},
        {"achievement_post_score(\"n\", -12.9)", "real 0"},
        {"achievement_post_score(\"big\", 1000000000000)", "real 0"},
        {"Vexa_PostScore(\"old\", 3)", "real 0"},
        {"achievement_post(\"a\", 50)", "real 0"},
        {"achievement_increment(\"a\", 1)", "real 0"},
        {"achievement_login_status()", "real 0"},
    });
    // Only the score posts are queued, in call order. 12.9 and -12.9 truncate toward zero to 12
    // and -12, 10^12 saturates to 2147483647, and the older name Vexa_PostScore queues the same
    // way.
    EXPECT_EQ(AchievementQueue_Describe(), "1:p:12 1:n:-12 1:big:2147483647 1:old:3");
}

TEST_F(AchievementBuiltinsTest, OlderSocialNamesAndMappings)
{
    Check({
        {"openfeint_accept_challenge()", "string "},
        {"Vexa_OF_AcceptChallenge()", "string "},
        {"openfeint_send_challenge(1, 2, 3)", "real 0"},
        {"openfeint_send_challenge(1, 2)", "real 0", "Illegal argument count"},
        {"achievement_map_leaderboard(\"a\", \"b\", 1, 2)", "real 0", "Illegal argument count"},
        {"achievement_map_achievement(\"a\")", "real 0", "Illegal argument count"},
    });
    // Sixty achievement mappings are capped at kGameServiceMaxMappings, and the one leaderboard
    // mapping is counted apart from them.
    for (int i = 0; i < 60; ++i) Eval("achievement_map_achievement(\"n\", \"p\")");
    Eval("achievement_map_leaderboard(\"n\", \"p\")");
    EXPECT_EQ(GameCenter_MappingCount(false), kGameServiceMaxMappings);
    EXPECT_EQ(GameCenter_MappingCount(true), 1);
}

TEST_F(AchievementBuiltinsTest, CloudSavesAnswerTheNextRequestsIdAndNothingElse)
{
    // Reading the next id does not use it up.
    double next = AsyncRequest_NextId();
    // Both calls answer the id the next request would receive, while wrong argument counts or
    // types and a missing file answer 0.
    Check({
        {"cloud_string_save(\"text\", \"desc\")", ("real " + std::to_string((int)next)).c_str()},
        {"cloud_synchronise()", ("real " + std::to_string((int)next)).c_str()},
        {"cloud_string_save(1, \"desc\")", "real 0", "Illegal argument type"},
        {"cloud_file_save(\"a\")", "real 0", "Illegal argument count"},
        {"cloud_file_save(\"no such file\", \"d\")", "real 0"},
    });
    // The counter has not moved, so none of these calls used up an id.
    EXPECT_EQ(AsyncRequest_NextId(), next);
    int id;
    ASSERT_TRUE(Builtin_Find("cloud_file_save", &id));
    // cloud_file_save is registered with a non-zero flag.
    EXPECT_NE(g_Builtins[id].flag, 0);
}

// The completion a cloud operation would call fills the Cloud event's map
// by the request's status; without data the texts are the real 0.
TEST_F(AchievementBuiltinsTest, CloudCompletionMapsByStatus)
{
    // Status -1 fills errorString. Status 0 splits the data at its NUL into description and
    // resultString. Status 1 fills only resultString.
    const struct {
        int status;
        std::string data;
        const char* map;
    } cases[] = {
        {-1, "broken", "errorString='broken' id=ID status=-1"},
        {0, std::string("desc\0result", 11), "description='desc' id=ID resultString='result' status=0"},
        {1, "done", "id=ID resultString='done' status=1"},
        {1, "", "id=ID resultString=0 status=1"},
    };
    for (const auto& c : cases) {
        // Listed until the reset below deletes it.
        auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, Cloud_Completion, nullptr, nullptr);
        request->httpStatus = c.status;
        if (!c.data.empty()) {
            // The buffer holds one byte more than the data, and receivedLength counts that byte
            // too.
            request->resultBuffer = (u8*)MEM_ALLOC(c.data.size() + 1);
            std::memcpy(request->resultBuffer, c.data.data(), c.data.size());
            request->receivedLength = (int)c.data.size() + 1;
        }
        int map = -1;
        // Cloud_Completion reports a Cloud event and writes the new map's id into map.
        EXPECT_EQ(Cloud_Completion(request, nullptr, &map), kAsyncEventCloud);
        std::string want = c.map;
        // The request's id is known only once it is built, so the ID placeholder is filled in now.
        want.replace(want.find("ID"), 2, std::to_string(request->id));
        EXPECT_EQ(MapText(map), want) << c.status;
        // Each case destroys its map so that maps do not pile up across cases.
        DSMap_DestroyC(map);
    }
    AsyncRequest_Reset();
}

}  // namespace
}  // namespace fntest
