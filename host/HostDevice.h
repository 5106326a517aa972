// The device identifier of the host, standing in for the phone's identifier
// of this application's vendor on this device.
//
// On Linux it is 40 lower-case hex digits: the SHA-1 of a fixed label, the
// machine id (/etc/machine-id, else /var/lib/dbus/machine-id, else the host
// name) and the user's numeric id. So it is stable per machine and user,
// never empty, and does not give the machine id away.
//
// Settings: the environment variable TW_DEVICE_ID, when set and not empty,
// replaces it; HostDevice_SetUniqueId replaces both (tests).
#pragma once

constexpr int kHostDeviceIdMax = 256;

// The identifier; the text stays valid until the next call of either
// function. Main thread only.
const char* HostDevice_UniqueId();

// Sets the identifier; null or empty goes back to TW_DEVICE_ID or the
// derived one. False, changing nothing, for a text of kHostDeviceIdMax bytes
// or more.
bool HostDevice_SetUniqueId(const char* id);
