// The device's accelerometer, as the phone OS shares it with the
// application: one delegate hears each reading (x, y, z in units of standard
// gravity) on the main thread, at the update interval it asked for.
//
// A Linux desktop has no accelerometer: readings come only from
// HostAccelerometer_Simulate (scripted input and tests), each delivered at
// once. Main thread only.
#pragma once

constexpr double kHostAccelerometerDefaultInterval = 0.1;  // seconds

class IHostAccelerometerDelegate {
public:
    virtual ~IHostAccelerometerDelegate() = default;
    virtual void AccelerometerDidAccelerate(double x, double y, double z) = 0;
};

// The delegate (null: none) and the interval it wants between readings, in
// seconds.
void HostAccelerometer_SetDelegate(IHostAccelerometerDelegate* delegate);
IHostAccelerometerDelegate* HostAccelerometer_Delegate();
void HostAccelerometer_SetUpdateInterval(double seconds);
double HostAccelerometer_UpdateInterval();

// A reading: handed to the delegate, if any.
void HostAccelerometer_Simulate(double x, double y, double z);
