// The runner's client of the platform's store (host/HostStore.h): asks for
// the products of the game's ids, starts purchases, restores earlier ones,
// marks products consumed and watches the payment queue. It never touches
// the engine's lists: every result is a reply text of one of five kinds
// handed to the reply sink (IAP_QueueStoreReply, Function/Function_IAP.h;
// Engine_Wire), which may be called on the store's thread.
//
// Reply kinds: 0 store status ("0" loaded, "-1" cannot load), 1 product
// data, 2 purchase, 3 consume, 4 restore result ("1" finished, "0" failed).
// Every text inserted into a reply is written as an escaped JSON string
// (texts without '"', '\\' or control characters give the bytes as they
// are), so a title with a quote still makes a reply the engine reads.
//
// The user settings (host/HostSettings.h) keep, per product id, the
// purchased flag ("iap.purchased.ID", "1") and the last purchase token
// ("iap.token.ID"), written to the settings file after every change; a
// flag of any other value counts as not purchased.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/HostStore.h"

enum StoreReplyKind {
    kStoreReplyStatus = 0,
    kStoreReplyProduct = 1,
    kStoreReplyPurchase = 2,
    kStoreReplyConsume = 3,
    kStoreReplyRestore = 4,
};

// Purchase states of the replies.
constexpr int kPurchaseStatePurchased = 0;
constexpr int kPurchaseStateCancelled = 1;
constexpr int kPurchaseStateNotAllowed = -2;
constexpr int kPurchaseStateFailed = -3;

using StoreReplySink = void (*)(int kind, const char* text);
void Purchase_SetReplySink(StoreReplySink sink);

// The C entry points the store built-ins call (main thread).
void Purchase_LoadStore(const char* const* ids, int count);
void Purchase_Buy(const char* productId, const char* payload, int purchaseIndex);
void Purchase_Consume(const char* productId);
void Purchase_Restore();

// A text as a JSON string, quotes included.
std::string Json_Quote(const std::string& text);

class PurchaseController : public IHostStoreObserver {
public:
    // The shared instance, made on first use.
    static PurchaseController& Instance();

    void LoadStore(const std::vector<std::string>& ids);
    void StoreLoadFailure();
    bool RequestProducts();
    void RestoreCompletedTransactions();
    void PurchaseContent(const std::string& productId, int purchaseIndex);
    void ConsumeContent(const std::string& productId);

    // IHostStoreObserver (the store's thread).
    void ProductsAnswered(const std::vector<HostStoreProduct>& products,
                          const std::vector<std::string>& invalidIds) override;
    void TransactionsUpdated(const std::vector<HostTransaction>& transactions) override;
    void RestoreFinished() override;
    void RestoreFailed(const std::string& error) override;

    void CompleteTransaction(const HostTransaction& t);
    void RestoreTransaction(const HostTransaction& t);
    void FailedTransaction(const HostTransaction& t);
    void PurchaseSuccess(const HostTransaction& t, int purchaseIndex);

    static bool ProductPurchased(const std::string& productId);
    static void RecordProductPurchased(const std::string& productId, bool purchased);
    static std::string GetProductToken(const std::string& productId);
    static void RecordProductToken(const std::string& productId, const std::string& token);

    // Forgets the product ids and the recorded purchase indices (tests).
    void Reset();

private:
    std::mutex m_lock;  // the fields below: the store's thread reads them
    std::vector<std::string> mProductIDs;
    std::map<std::string, int> mPurchases;
    // Every id loaded or bought: a restore gives back those purchased.
    std::set<std::string> mKnownIDs;
};
