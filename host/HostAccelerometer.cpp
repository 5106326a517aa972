/*
 * Keeps the accelerometer's delegate and update interval in the shared host state, and hands each
 * simulated reading straight to the delegate, if one is set.
 */
#include "host/HostAccelerometer.h"

#include "host/HostState.h"

void HostAccelerometer_SetDelegate(IHostAccelerometerDelegate* delegate)
{
    g_Host.accelerometerDelegate = delegate;
}

IHostAccelerometerDelegate* HostAccelerometer_Delegate()
{
    return g_Host.accelerometerDelegate;
}

void HostAccelerometer_SetUpdateInterval(double seconds)
{
    // A zero or negative interval is ignored, and the previous value stays.
    if (seconds > 0.0) g_Host.accelerometerInterval = seconds;
}

double HostAccelerometer_UpdateInterval()
{
    return g_Host.accelerometerInterval;
}

void HostAccelerometer_Simulate(double x, double y, double z)
{
    if (g_Host.accelerometerDelegate != nullptr) g_Host.accelerometerDelegate->AccelerometerDidAccelerate(x, y, z);
}
