// "-networkdebug" (set by the command line): every packet sent with
// network_send_packet and every message handed to game code is dumped on
// the console.
#pragma once

extern bool g_NetworkDebug;
inline void Network_SetTrafficDump(bool on) { g_NetworkDebug = on; }
