/*
 * Wraps POSIX threads and mutexes. Thread_Start fills the record and launches Thread_Trampoline,
 * which runs the body with the record and clears running when it returns, so starters can poll
 * running. Thread_Join relies on result and joined to call pthread_join at most once, and only for
 * a created thread.
 */
#include "Platform/Thread.h"

#include <cerrno>
#include <ctime>

namespace {

void* Thread_Trampoline(void* arg)
{
    ThreadRecord* record = (ThreadRecord*)arg;
    record->body(record);
    record->running.store(false);
    return nullptr;
}

}  // namespace

bool Thread_Start(ThreadRecord* record, ThreadBody body, void* argument)
{
    record->argument = argument;
    record->body = body;
    record->joined = false;
    // Set before creation so a poller never sees false before the body has run; a failed creation
    // clears it again.
    record->running.store(true);
    // A null body is refused with EINVAL and no thread is created.
    record->result = body != nullptr ? pthread_create(&record->handle, nullptr, Thread_Trampoline, record)
                                     : EINVAL;
    if (record->result != 0) {
        record->running.store(false);
        return false;
    }
    return true;
}

void Thread_Join(ThreadRecord* record)
{
    if (record == nullptr || record->result != 0 || record->joined) return;
    pthread_join(record->handle, nullptr);
    record->joined = true;
}

void Thread_Sleep(int ms)
{
    if (ms < 1) return;
    // Example: 1500 ms gives {1, 500000000}. nanosleep writes the time left back into t, so an
    // interrupted sleep resumes with only the remainder.
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

Mutex::Mutex(const char*)
{
    pthread_mutex_init(&m_Mutex, nullptr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_Mutex);
}

bool Mutex::Lock()
{
    return pthread_mutex_lock(&m_Mutex) == 0;
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(&m_Mutex);
}
