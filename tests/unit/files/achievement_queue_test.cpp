// The offline achievement queue: its cache file (exact bytes, defensive
// reading), the order of sends with failures and pauses, the limit.
#include <cstring>
#include <string>
#include <vector>

#include "Platform/AchievementQueue.h"
#include "support/TempFolder.h"

namespace {

std::string g_Player;
std::vector<std::string> g_Sent;
// How the fake service answers each send: 'o' ok at once, 'f' failure at
// once, anything else (or none left) no answer.
std::string g_Answers;

void Answer()
{
    char a = g_Answers.empty() ? 'h' : g_Answers[0];
    if (!g_Answers.empty()) g_Answers.erase(0, 1);
    if (a == 'o') AchievementQueue_SetResult(kAchievementQueueSucceeded);
    if (a == 'f') AchievementQueue_SetResult(kAchievementQueueFailed);
}

bool PostScore(int, const char* id, int value)
{
    g_Sent.push_back(std::string(id) + "=" + std::to_string(value));
    Answer();
    return true;
}

bool PostAchievement(int kind, const char* id, float percent)
{
    g_Sent.push_back(std::string(id) + "%" + std::to_string((int)percent));
    if (kind == kAchievementPostIncrement) AchievementQueue_SetResult(kAchievementQueueFailed);
    else Answer();
    return true;
}

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes) out += (char)b;
    return out;
}

class AchievementQueueTest : public FileAreas {
protected:
    void SetUp() override
    {
        FileAreas::SetUp();
        g_Player = "P1";
        g_Sent.clear();
        g_Answers.clear();
        AchievementQueueService service;
        service.playerId = [] { return g_Player; };
        service.postScore = PostScore;
        service.postAchievement = PostAchievement;
        AchievementQueue_Reset();
        AchievementQueue_SetService(service);
        AchievementQueue_Init();
    }
    void TearDown() override
    {
        AchievementQueue_Reset();
        FileAreas::TearDown();
    }

    std::string CacheFile() const { return save + "P1achievementcache.dat"; }

    static void Score(const char* id, int value) { AchievementQueue_Add(kAchievementPostScore, id, &value); }
    static void Achievement(const char* id, float percent, int kind = kAchievementPostAchievement)
    {
        AchievementQueue_Add(kind, id, &percent);
    }
    static void Steps(int n)
    {
        for (int i = 0; i < n; ++i) AchievementQueue_Update();
    }
};

const std::string kTwoPosts = Bytes({0x01, 0, 0, 0, 'l', 'b', '1', 0, 0x64, 0, 0, 0,  //
                                     0x02, 0, 0, 0, 'a', 'c', 'h', 0, 0, 0, 0x48, 0x42});

TEST_F(AchievementQueueTest, TheCacheFileHoldsThePendingPostsAndEmptiesAsTheyAreSent)
{
    Score("lb1", 100);
    Achievement("ach", 50);
    EXPECT_EQ(ReadRaw(CacheFile()), kTwoPosts);

    // Unanswered sends keep everything; answered ones empty the file.
    AchievementQueue_SetAvailable(true);
    Steps(5);
    EXPECT_EQ(g_Sent, std::vector<std::string>{"lb1=100"});
    EXPECT_EQ(ReadRaw(CacheFile()), kTwoPosts);
    AchievementQueue_SetResult(kAchievementQueueSucceeded);
    g_Answers = "o";
    Steps(3);
    EXPECT_EQ(g_Sent, (std::vector<std::string>{"lb1=100", "ach%50"}));
    EXPECT_EQ(ReadRaw(CacheFile()), "");
    EXPECT_EQ(AchievementQueue_Count(), 0);

    // An empty file brings nothing back.
    AchievementQueue_Init();
    AchievementQueue_Load();
    EXPECT_EQ(AchievementQueue_Count(), 0);
}

TEST_F(AchievementQueueTest, AFailedPostGoesBehindTheOthersAfterAPauseOf601Steps)
{
    Score("A", 1);
    Score("B", 2);
    Score("C", 3);
    g_Answers = "ofoo";
    AchievementQueue_SetAvailable(true);
    Steps(2);  // A sent, then dropped
    Steps(1);  // B sent and failed
    EXPECT_EQ(AchievementQueue_Describe(), "1:B:2 1:C:3");
    Steps(1);  // B goes behind C; the pause starts
    EXPECT_EQ(AchievementQueue_Describe(), "1:C:3 1:B:2");
    EXPECT_EQ(ReadRaw(CacheFile()), Bytes({1, 0, 0, 0, 'C', 0, 3, 0, 0, 0, 1, 0, 0, 0, 'B', 0, 2, 0, 0, 0}));

    // A pause does not count down while the service is unavailable.
    AchievementQueue_SetAvailable(false);
    Steps(50);
    EXPECT_EQ(AchievementQueue_PauseLeft(), kAchievementQueuePause);
    AchievementQueue_SetAvailable(true);

    Steps(601);
    EXPECT_EQ(AchievementQueue_State(), kAchievementQueueIdle);
    EXPECT_EQ(g_Sent.size(), 2u);
    Steps(1);  // C sent
    Steps(3);  // C dropped, B sent, B dropped
    EXPECT_EQ(g_Sent, (std::vector<std::string>{"A=1", "B=2", "C=3", "B=2"}));
    EXPECT_EQ(AchievementQueue_Count(), 0);
}

TEST_F(AchievementQueueTest, IncrementsCirculateAndUnknownKindsFromAFileAreDropped)
{
    // Kind 9 comes only from a file; it is dropped at the head with a pause.
    WriteRaw(CacheFile(), Bytes({9, 0, 0, 0, 'x', 0, 1, 0, 0, 0}));
    Achievement("inc", 1, kAchievementPostIncrement);
    EXPECT_EQ(AchievementQueue_Describe(), "9:x:1.4013e-45 3:inc:1");
    AchievementQueue_SetAvailable(true);
    Steps(1);
    EXPECT_EQ(AchievementQueue_State(), kAchievementQueuePausing);
    EXPECT_EQ(AchievementQueue_Describe(), "3:inc:1");
    Steps(601 + 1 + 1);
    EXPECT_EQ(g_Sent, std::vector<std::string>{"inc%1"});
    EXPECT_EQ(AchievementQueue_Describe(), "3:inc:1");
    EXPECT_EQ(AchievementQueue_State(), kAchievementQueuePausing);
}

TEST_F(AchievementQueueTest, AnEarlierRunsFileComesBeforeTheNewPost)
{
    WriteRaw(CacheFile(), kTwoPosts);
    Score("new", -12);
    EXPECT_EQ(AchievementQueue_Describe(), "1:lb1:100 2:ach:50 1:new:-12");
    EXPECT_EQ(ReadRaw(CacheFile()), kTwoPosts + Bytes({1, 0, 0, 0, 'n', 'e', 'w', 0, 0xF4, 0xFF, 0xFF, 0xFF}));
}

TEST_F(AchievementQueueTest, ARecordCutShortEndsTheReadAndIsDropped)
{
    const struct {
        size_t keep;  // bytes of the two records kept
        const char* queue;
    } cases[] = {
        {12 + 2, "1:lb1:100"},   // inside the second kind
        {12 + 6, "1:lb1:100"},   // an identifier without its NUL
        {12 + 10, "1:lb1:100"},  // two of the four value bytes
        {11, ""},                // the first record's value cut
        {24, "1:lb1:100 2:ach:50"},
    };
    for (const auto& c : cases) {
        AchievementQueue_Init();
        WriteRaw(CacheFile(), kTwoPosts.substr(0, c.keep));
        AchievementQueue_Load();
        EXPECT_EQ(AchievementQueue_Describe(), c.queue) << c.keep;
        // Written back whole: only the complete records stay.
        EXPECT_EQ(ReadRaw(CacheFile()), kTwoPosts.substr(0, c.keep >= 24 ? 24 : c.keep >= 12 ? 12 : 0)) << c.keep;
    }
}

TEST_F(AchievementQueueTest, AFileOverOneMebibyteIsLeftAlone)
{
    std::string big(kAchievementCacheMaxFile + 1, 'x');
    WriteRaw(CacheFile(), big);
    Score("lb", 1);
    EXPECT_EQ(AchievementQueue_Describe(), "1:lb:1");
    EXPECT_EQ(ReadRaw(CacheFile()), big);
}

TEST_F(AchievementQueueTest, PlayerIdsMakeSafeFileNamesAndNoPlayerMeansNoFile)
{
    EXPECT_EQ(AchievementQueue_FileName("a/b\\c"), "a_b_cachievementcache.dat");
    EXPECT_EQ(AchievementQueue_FileName("G:123"), "G:123achievementcache.dat");
    EXPECT_EQ(AchievementQueue_FileName(""), "");

    g_Player = "a/b";
    Score("lb", 1);
    EXPECT_TRUE(Exists(save + "a_bachievementcache.dat"));
    EXPECT_FALSE(Exists(save + "a"));

    g_Player.clear();
    AchievementQueue_Init();
    Score("lb", 2);
    EXPECT_EQ(AchievementQueue_Count(), 1);
    EXPECT_EQ(ReadRaw(save + "achievementcache.dat"), "<missing>");
}

TEST_F(AchievementQueueTest, PostsPastTheLimitAreDropped)
{
    std::string record = Bytes({1, 0, 0, 0, 's', 0, 1, 0, 0, 0}), full;
    for (int i = 0; i <= kAchievementQueueLimit; ++i) full += record;
    // Records past the limit are read and skipped.
    WriteRaw(CacheFile(), full + Bytes({1, 0, 0, 0, 'x', 0, 1, 0, 0, 0}));
    AchievementQueue_Load();
    EXPECT_EQ(AchievementQueue_Count(), kAchievementQueueLimit + 1);
    EXPECT_EQ(ReadRaw(CacheFile()), full);
    Score("late", 1);
    EXPECT_EQ(AchievementQueue_Count(), kAchievementQueueLimit + 1);
    EXPECT_EQ(ReadRaw(CacheFile()), full);
}

}  // namespace
