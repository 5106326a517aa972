// The network_* built-ins (Function_Network.cpp).
#pragma once

// Resets the networking engine (every slot free) and registers the built-ins.
void InitNetworkingFunctions();
