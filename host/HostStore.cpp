/*
 * Simulates the store's answers on one worker thread. Each public call logs itself, builds its
 * answer from g_HostServices.store at the time of the call, and queues a job through Answer, which
 * starts the thread on first use. Work runs the jobs one at a time in queue order, each after the
 * configured delay. A job reads the observer only when it runs, so an observer cleared in between
 * hears nothing. busy and the idle condition let HostStore_WaitIdle return once the queue is
 * drained, while HostStore_Reset and the StoreState destructor stop the thread and drop whatever
 * is still queued.
 */
#include "host/HostStore.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "host/HostServices.h"

namespace {

// lock guards jobs, busy and stopping. observer and counter are atomics, so the public calls and
// the jobs read and change them without taking the lock.
struct StoreState {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> jobs;
    bool busy = false;
    bool stopping = false;
    std::thread worker;
    std::atomic<IHostStoreObserver*> observer{nullptr};
    std::atomic<unsigned> counter{0};

    // The static's destructor stops the worker at exit so the std::thread is never destroyed while
    // joinable, which would call std::terminate. A job already running finishes first; queued ones
    // are never run.
    ~StoreState()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable()) worker.join();
    }
};

StoreState s_store;

void Work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> hold(s_store.lock);
            // stopping wins over queued jobs: once it is set, the worker returns without running
            // what remains.
            s_store.wake.wait(hold, [] { return s_store.stopping || !s_store.jobs.empty(); });
            if (s_store.stopping) return;
            job = std::move(s_store.jobs.front());
            s_store.jobs.pop_front();
            // busy is set under the same lock as the pop, so WaitIdle never sees an empty queue
            // while a popped job is still unfinished.
            s_store.busy = true;
        }
        // The job runs outside the lock so its delay does not hold up new requests, and so an
        // observer may make new requests from inside its answer without deadlock.
        job();
        {
            std::lock_guard<std::mutex> hold(s_store.lock);
            s_store.busy = false;
        }
        s_store.idle.notify_all();
    }
}

// Queues an answer for the store's thread, after the file's delay.
void Answer(std::function<void()> job)
{
    // The delay is read when the request is made, so a changed delay applies only to later
    // requests.
    int delay = g_HostServices.store.delayMs;
    std::lock_guard<std::mutex> hold(s_store.lock);
    // The thread starts lazily, and again after HostStore_Reset has joined it. stopping is cleared
    // first so the new worker does not return at once.
    if (!s_store.worker.joinable()) {
        s_store.stopping = false;
        s_store.worker = std::thread(Work);
    }
    s_store.jobs.push_back([delay, job = std::move(job)] {
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        job();
    });
    s_store.wake.notify_one();
}

IHostStoreObserver* Observer()
{
    return s_store.observer.load();
}

// Unique across runs: the clock, the process and a counter.
std::string NewIdentifier()
{
    // The nanoseconds since the epoch, the process id and this process's counter, for example
    // "TW<ns>-4242-3".
    auto now = std::chrono::system_clock::now().time_since_epoch();
    long long ns = (long long)std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    return "TW" + std::to_string(ns) + "-" + std::to_string((long)getpid()) + "-" +
           std::to_string(++s_store.counter);
}

HostTransaction Transaction(const std::string& productId, int state, int errorCode)
{
    HostTransaction t;
    t.productId = productId;
    t.identifier = NewIdentifier();
    t.state = state;
    t.errorCode = errorCode;
    // A failed transaction's errorText follows its code. Any code other than cancelled or not
    // available reads as a plain failure.
    if (state == kHostTransactionFailed)
        t.errorText = errorCode == kHostStoreErrorCancelled     ? "Cannot connect to the store: cancelled"
                      : errorCode == kHostStoreErrorNotAvailable ? "The product is not available"
                                                                 : "The purchase failed";
    // Only purchased and restored transactions carry a receipt: the configured one if given,
    // otherwise a text naming the product and this transaction's id.
    if (state == kHostTransactionPurchased || state == kHostTransactionRestored) {
        const std::string& given = g_HostServices.store.receipt;
        t.receipt = !given.empty() ? given
                                   : "local unsigned receipt: product " + productId + ", transaction " + t.identifier;
    }
    return t;
}

void Report(std::vector<HostTransaction> list)
{
    // The list is moved into the job, so the observer hears the whole batch in one
    // TransactionsUpdated call.
    Answer([list = std::move(list)] {
        if (IHostStoreObserver* o = Observer()) o->TransactionsUpdated(list);
    });
}

}  // namespace

void HostStore_SetObserver(IHostStoreObserver* observer)
{
    s_store.observer.store(observer);
}

bool HostStore_CanMakePayments()
{
    return g_HostServices.store.payments;
}

void HostStore_RequestProducts(const std::vector<std::string>& ids)
{
    std::string line = "store products";
    for (const std::string& id : ids) line += " " + id;
    HostServices_Log(line);
    const HostServicesStore& config = g_HostServices.store;
    std::vector<HostStoreProduct> products;
    std::vector<std::string> invalid;
    for (const std::string& id : ids) {
        // Without a configured product list every id is valid, titled with itself, with an empty
        // description and the price "0.99".
        if (!config.productsGiven) {
            products.push_back({id, id, "", "0.99"});
            continue;
        }
        // With a list, an id not in it is answered as invalid. it->second holds the title,
        // description and price in that order.
        auto it = config.products.find(id);
        if (it == config.products.end()) invalid.push_back(id);
        else products.push_back({id, it->second[0], it->second[1], it->second[2]});
    }
    Answer([products, invalid] {
        if (IHostStoreObserver* o = Observer()) o->ProductsAnswered(products, invalid);
    });
}

void HostStore_AddPayment(const std::string& productId)
{
    HostServices_Log("store buy " + productId);
    const auto& purchase = g_HostServices.store.purchase;
    // The outcome is looked up by the exact id first, then by the "*" entry, and otherwise is a
    // default HostStoreOutcome.
    auto it = purchase.find(productId);
    if (it == purchase.end()) it = purchase.find("*");
    HostStoreOutcome outcome = it != purchase.end() ? it->second : HostStoreOutcome{};
    // A deferred payment gets no answer; only HostStore_ScriptTransaction can report it later.
    if (outcome.kind == HostStoreOutcome::Deferred) return;
    // Every kind other than Deferred and Purchased is reported as failed, with the outcome's
    // errorCode.
    if (outcome.kind == HostStoreOutcome::Purchased) Report({Transaction(productId, kHostTransactionPurchased, 0)});
    else Report({Transaction(productId, kHostTransactionFailed, outcome.errorCode)});
}

void HostStore_RestoreCompletedTransactions(const std::vector<std::string>& owned)
{
    HostServices_Log("store restore");
    // A failing restore reports no transactions, only RestoreFailed.
    if (g_HostServices.store.restoreFails) {
        Answer([] {
            if (IHostStoreObserver* o = Observer()) o->RestoreFailed("The restore failed");
        });
        return;
    }
    std::vector<HostTransaction> list;
    for (const std::string& id : owned) list.push_back(Transaction(id, kHostTransactionRestored, 0));
    // An empty owned list skips TransactionsUpdated. RestoreFinished is queued after the report,
    // so the observer always hears it last.
    if (!list.empty()) Report(list);
    Answer([] {
        if (IHostStoreObserver* o = Observer()) o->RestoreFinished();
    });
}

void HostStore_ScriptTransaction(const std::string& productId, int state, int errorCode)
{
    Report({Transaction(productId, state, errorCode)});
}

// No state is kept per transaction, so finishing one changes nothing here.
void HostStore_FinishTransaction(const std::string&) {}

void HostStore_WaitIdle()
{
    std::unique_lock<std::mutex> hold(s_store.lock);
    // Returns at once when nothing is queued or running. Answer always starts a worker along with
    // its job, so queued jobs are never left without one.
    s_store.idle.wait(hold, [] { return s_store.jobs.empty() && !s_store.busy; });
}

void HostStore_Reset()
{
    {
        std::lock_guard<std::mutex> hold(s_store.lock);
        // The jobs are cleared so that neither this worker nor the next runs them.
        s_store.stopping = true;
        s_store.jobs.clear();
    }
    s_store.wake.notify_all();
    // The join waits for a job already running to finish, its delay included.
    if (s_store.worker.joinable()) s_store.worker.join();
    std::lock_guard<std::mutex> hold(s_store.lock);
    // The flags return to their start values so the next Answer starts a fresh worker, and the
    // observer is dropped.
    s_store.stopping = false;
    s_store.busy = false;
    s_store.observer.store(nullptr);
}
