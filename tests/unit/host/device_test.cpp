// The host's device identifier and the platform call that hands it out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Base/MemoryManager.h"
#include "host/HostDevice.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {

// Both the environment setting and the set identifier are cleared before and after each test, so
// every test starts from the derived identifier.
class DeviceIdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("TW_DEVICE_ID");
        HostDevice_SetUniqueId(nullptr);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(DeviceIdTest, DerivedIdIsStableHexAndHidesTheMachineId)
{
    // The derived identifier is 40 lowercase hex digits and stays the same across calls.
    std::string id = HostDevice_UniqueId();
    EXPECT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(std::string(HostDevice_UniqueId()), id);
    std::FILE* f = std::fopen("/etc/machine-id", "r");
    if (f != nullptr) {
        char machine[128] = "";
        if (std::fgets(machine, sizeof machine, f) != nullptr) {
            std::string m = machine;
            m = m.substr(0, m.find('\n'));
            // An empty machine id is skipped, since find would match it anywhere.
            if (!m.empty()) {
                EXPECT_EQ(id.find(m), std::string::npos);
            }
        }
        std::fclose(f);
    }
}

TEST_F(DeviceIdTest, SettingsOverrideIt)
{
    std::string derived = HostDevice_UniqueId();
    setenv("TW_DEVICE_ID", "from-env", 1);
    // Precedence: a set identifier, then TW_DEVICE_ID, then the derived one.
    EXPECT_STREQ(HostDevice_UniqueId(), "from-env");
    EXPECT_TRUE(HostDevice_SetUniqueId("set-by-test"));
    EXPECT_STREQ(HostDevice_UniqueId(), "set-by-test");
    // kHostDeviceIdMax characters is one too many: refused, with the previous identifier kept.
    EXPECT_FALSE(HostDevice_SetUniqueId(std::string(kHostDeviceIdMax, 'x').c_str()));
    EXPECT_STREQ(HostDevice_UniqueId(), "set-by-test");
    // Setting an empty identifier clears it, so the environment setting shows through again.
    EXPECT_TRUE(HostDevice_SetUniqueId(""));
    EXPECT_STREQ(HostDevice_UniqueId(), "from-env");
    setenv("TW_DEVICE_ID", "", 1);  // empty counts as unset
    EXPECT_EQ(std::string(HostDevice_UniqueId()), derived);
}

TEST_F(DeviceIdTest, PlatformCopyReusesALargeEnoughBlock)
{
    HostDevice_SetUniqueId("abc");
    char* dest = nullptr;
    // With a null pointer the call allocates a block for the copy.
    Device_GetUniqueId(&dest);
    ASSERT_NE(dest, nullptr);
    EXPECT_STREQ(dest, "abc");
    char* big = (char*)MEM_ALLOC(64);
    Device_GetUniqueId(&big);
    EXPECT_STREQ(big, "abc");
    // A block already large enough is reused, keeping its 64-byte size.
    EXPECT_EQ(MemoryManager::GetSize(big), 64);
    MEM_FREE(big);
    MEM_FREE(dest);
}

}  // namespace
