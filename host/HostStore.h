// The platform's store, simulated: product requests, the payment queue with
// purchased, failed and restored transactions, restoring, finishing. It
// answers its observer on a thread of its own, one request at a time in
// request order (after the services file's "store.delay_ms"), so answers
// cross threads as the phone's store's do. No charge is made and nothing
// contacts a network service: the answers come from the services file's
// "store" section (host/HostServices.h, docs/SERVICES.md).
//
// Transaction ids are unique across runs; a transaction's receipt is a
// local, unsigned text that proves nothing. Logged (HostServices_Log):
// "store products ID...", "store buy ID", "store restore".
#pragma once

#include <string>
#include <vector>

struct HostStoreProduct {
    std::string id;
    std::string title;
    std::string description;
    std::string price;  // as shown to the user
};

enum HostTransactionState {
    kHostTransactionPurchasing = 0,
    kHostTransactionPurchased = 1,
    kHostTransactionFailed = 2,
    kHostTransactionRestored = 3,
    kHostTransactionDeferred = 4,
};

// Error codes of failed transactions.
constexpr int kHostStoreErrorUnknown = 0;
constexpr int kHostStoreErrorCancelled = 2;
constexpr int kHostStoreErrorNotAvailable = 5;

struct HostTransaction {
    std::string productId;
    std::string identifier;  // unique across runs
    int state = kHostTransactionPurchasing;
    int errorCode = 0;
    std::string errorText;
    std::string receipt;  // the receipt's bytes
};

// Answers come on the store's thread.
class IHostStoreObserver {
public:
    virtual ~IHostStoreObserver() = default;
    virtual void ProductsAnswered(const std::vector<HostStoreProduct>& products,
                                  const std::vector<std::string>& invalidIds) = 0;
    virtual void TransactionsUpdated(const std::vector<HostTransaction>& transactions) = 0;
    virtual void RestoreFinished() = 0;
    virtual void RestoreFailed(const std::string& error) = 0;
};

// The observer of the payment queue and the products requests (null: none;
// answers then go nowhere). Main thread.
void HostStore_SetObserver(IHostStoreObserver* observer);
bool HostStore_CanMakePayments();
// Asks for the products of ids.
void HostStore_RequestProducts(const std::vector<std::string>& ids);
// Adds a payment for a product to the payment queue.
void HostStore_AddPayment(const std::string& productId);
// Restores the completed transactions of owned, the products the user owns.
void HostStore_RestoreCompletedTransactions(const std::vector<std::string>& owned);
// A transaction the store reports on its own (the input script): state
// purchased, restored or failed with errorCode.
void HostStore_ScriptTransaction(const std::string& productId, int state, int errorCode);
void HostStore_FinishTransaction(const std::string& identifier);
// Waits until every request made so far has been answered (tests, and the
// shell between frames run back to back).
void HostStore_WaitIdle();
// Stops the store's thread; requests not answered yet are dropped.
void HostStore_Reset();
