// The host's network check behind NetAvailability: the simulated answers
// take over from the real backend and give way to it again.
#include <gtest/gtest.h>

#include "host/HostNetwork.h"
#include "Platform/iPad/NetAvailability.h"

namespace {

TEST(HostNetwork, SimulatedAnswers)
{
    bool real = HostNetwork_IsReachable();
    HostNetwork_Simulate(0);
    EXPECT_FALSE(NetAvailability::isInternetAvailable());
    HostNetwork_Simulate(1);
    EXPECT_TRUE(NetAvailability::isInternetAvailable());
    HostNetwork_Simulate(-1);
    EXPECT_EQ(NetAvailability::isInternetAvailable(), real);
}

}  // namespace
