// The platform's network check, asked by the store and the game services
// before they go online.
#pragma once

class NetAvailability {
public:
    // True when the device can reach the network (host/HostNetwork.h).
    static bool isInternetAvailable();
};
