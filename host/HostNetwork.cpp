/*
 * Answers from the simulated flag when one is set; otherwise it scans the interface list for an
 * interface that is up, is not loopback and has an IPv4 or IPv6 address.
 */
#include "host/HostNetwork.h"
#include "host/HostState.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

bool HostNetwork_IsReachable()
{
    if (g_Host.networkSimulated >= 0) return g_Host.networkSimulated != 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* a = list; a != nullptr && !up; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || (a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
        int family = a->ifa_addr->sa_family;
        up = family == AF_INET || family == AF_INET6;
    }
    freeifaddrs(list);
    return up;
}

void HostNetwork_Simulate(int reachable)
{
    // Any positive value becomes 1, so the flag only ever holds -1, 0 or 1.
    g_Host.networkSimulated = reachable < 0 ? -1 : (reachable != 0 ? 1 : 0);
}
