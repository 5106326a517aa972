/*
 * Answers the network check with the host's reachability query.
 */
#include "Platform/iPad/NetAvailability.h"

#include "host/HostNetwork.h"

bool NetAvailability::isInternetAvailable()
{
    return HostNetwork_IsReachable();
}
