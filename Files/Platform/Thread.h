// Threads and mutexes. Every thread and lock of the engine is made here.
// Worker threads exist only for audio-group loading, Ogg streaming and the
// debugger's service thread; waiting is polling with sleeps.
#pragma once

#include <pthread.h>

#include <atomic>

struct ThreadRecord;
typedef void (*ThreadBody)(ThreadRecord* record);

// A started thread. It belongs to its starter and must outlive the thread;
// callers may embed it as the first member of a larger record and reach that
// record from the body.
struct ThreadRecord {
    pthread_t handle;
    int result = -1;                    // of the thread creation (0 started)
    std::atomic<bool> running{false};  // cleared when the body returns
    void* argument = nullptr;
    ThreadBody body = nullptr;
    bool joined = false;
};

// Starts body(record) on a new thread with default attributes. False, with
// running cleared, when the thread cannot be created.
bool Thread_Start(ThreadRecord* record, ThreadBody body, void* argument);
// Waits for the thread to end (once; nothing for a thread that never
// started).
void Thread_Join(ThreadRecord* record);
// Sleeps for ms milliseconds (nothing for ms < 1).
void Thread_Sleep(int ms);

// A non-recursive mutex. The name is for readers of the code only.
class Mutex {
public:
    explicit Mutex(const char* name);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // True when the lock was taken.
    bool Lock();
    void Unlock();

private:
    pthread_mutex_t m_Mutex;
};
