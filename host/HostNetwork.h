// Whether the host can reach the network, standing in for the phone's
// reachability service.
//
// Real backend: reachable when a network interface other than loopback is up
// and has an IPv4 or IPv6 address. Simulated backend: a fixed answer, set by
// HostNetwork_Simulate (the device-services settings and tests use it).
#pragma once

// The answer of the backend in use.
bool HostNetwork_IsReachable();

// Simulates the network: 1 reachable, 0 unreachable, -1 back to the real
// backend.
void HostNetwork_Simulate(int reachable);
