/*
 * Turns the runner's store calls and the store observer's callbacks into reply texts for the sink,
 * and keeps each product's purchased flag and token in the user settings. LoadStore registers the
 * controller as observer and asks for the product list. Purchases record a purchase index under
 * the product id so the transaction's answer can carry it back, and a restore hands the store the
 * ids flagged purchased. The mutex guards the id lists, which the store's thread reads, and is
 * released before each store call.
 */
#include "Platform/iPad/PurchaseController.h"

#include <cstdio>

#include "Base/Base64.h"
#include "Platform/iPad/NetAvailability.h"
#include "Platform/iPad/iPad_Platform.h"
#include "host/HostLog.h"
#include "host/HostServices.h"
#include "host/HostSettings.h"

namespace {

// Replies go nowhere until Purchase_SetReplySink installs a sink.
StoreReplySink g_ReplySink = nullptr;

void Reply(int kind, const std::string& text)
{
    if (g_ReplySink != nullptr) g_ReplySink(kind, text.c_str());
}

void Log(const std::string& text)
{
    HostLog_WriteAt(ConsoleLevel::Engine, text.c_str());
}

void Warn(const std::string& text)
{
    HostLog_WriteAt(ConsoleLevel::Warning, text.c_str());
}

// Settings key of the purchased flag, e.g. id "gold" gives "iap.purchased.gold"; TokenKey gives
// "iap.token.gold".
std::string FlagKey(const std::string& id)
{
    return "iap.purchased." + id;
}

std::string TokenKey(const std::string& id)
{
    return "iap.token." + id;
}

void SaveSettings()
{
    if (!HostSettings_Save()) Warn("Could not write the store's settings");
}

std::string Base64(const std::string& bytes)
{
    // Room for 4 characters per started group of 3 bytes plus one byte more, cut off after
    // encoding: 5 bytes give a string of 9, then 8 characters.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    Base64_Encode((const u8*)bytes.data(), (u32)bytes.size(), out.data());
    out.resize(out.size() - 1);
    return out;
}

std::string Number(int n)
{
    return std::to_string(n);
}

}  // namespace

std::string Json_Quote(const std::string& text)
{
    std::string out = "\"";
    // Each byte is read unsigned, so bytes of 0x80 and above are copied as they are rather than
    // escaped.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char e[8];
                std::snprintf(e, sizeof e, "\\u%04x", c);
                out += e;
            } else {
                out += (char)c;
            }
        }
    }
    return out + "\"";
}

void Purchase_SetReplySink(StoreReplySink sink)
{
    g_ReplySink = sink;
}

PurchaseController& PurchaseController::Instance()
{
    // A function-local static, built on the first call and then the same object for every caller.
    static PurchaseController instance;
    return instance;
}

void PurchaseController::Reset()
{
    std::lock_guard<std::mutex> hold(m_lock);
    mProductIDs.clear();
    mPurchases.clear();
    mKnownIDs.clear();
}

bool PurchaseController::ProductPurchased(const std::string& productId)
{
    std::string flag;
    // Only a stored flag of exactly "1" counts; a missing key or any other value gives false.
    return HostSettings_Get(FlagKey(productId).c_str(), &flag) && flag == "1";
}

void PurchaseController::RecordProductPurchased(const std::string& productId, bool purchased)
{
    // Not purchased passes null as the value rather than "0"; each change is written to the
    // settings file at once.
    HostSettings_SetString(FlagKey(productId).c_str(), purchased ? "1" : nullptr);
    SaveSettings();
}

std::string PurchaseController::GetProductToken(const std::string& productId)
{
    std::string token;
    // An empty string when no token was recorded.
    return HostSettings_Get(TokenKey(productId).c_str(), &token) ? token : std::string();
}

void PurchaseController::RecordProductToken(const std::string& productId, const std::string& token)
{
    HostSettings_SetString(TokenKey(productId).c_str(), token.c_str());
    SaveSettings();
}

void PurchaseController::LoadStore(const std::vector<std::string>& ids)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        mProductIDs = ids;
        // Known ids accumulate across loads, so a later restore still covers ids from earlier
        // loads.
        mKnownIDs.insert(ids.begin(), ids.end());
    }
    HostStore_SetObserver(this);
    // Any refusal in RequestProducts ends in the status reply "-1".
    if (!RequestProducts()) StoreLoadFailure();
}

void PurchaseController::StoreLoadFailure()
{
    Reply(kStoreReplyStatus, "-1");
}

bool PurchaseController::RequestProducts()
{
    // Checks run in order (network, payment permission, then ids); the first that fails returns
    // false with its log line, and no request is made.
    if (!NetAvailability::isInternetAvailable()) {
        Log("Internet connectivity is not available for purchasing!");
        return false;
    }
    Log("Network is available for purchasing");
    if (!HostStore_CanMakePayments()) {
        Log("Parental-controls are enabled");
        return false;
    }
    std::vector<std::string> ids;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ids = mProductIDs;
    }
    if (ids.empty()) {
        Warn("No Developer Server specified and no products available!");
        return false;
    }
    HostStore_RequestProducts(ids);
    return true;
}

void PurchaseController::ProductsAnswered(const std::vector<HostStoreProduct>& products,
                                          const std::vector<std::string>& invalidIds)
{
    Log("productsRequest callback handling");
    // Every product's data reply goes out before any purchase reply.
    for (const HostStoreProduct& p : products)
        Reply(kStoreReplyProduct, "{ \"productId\":" + Json_Quote(p.id) + ", \"title\":" + Json_Quote(p.title) +
                                      ", \"description\":" + Json_Quote(p.description) +
                                      ", \"price\":" + Json_Quote(p.price) + " }");
    // Products already flagged purchased are reported again as purchases, with the stored token as
    // both purchaseToken and orderId (empty when none was kept).
    for (const HostStoreProduct& p : products) {
        if (!ProductPurchased(p.id)) continue;
        std::string token = GetProductToken(p.id);
        Reply(kStoreReplyPurchase, "{ \"productId\":" + Json_Quote(p.id) + ", \"purchaseState\":\"" +
                                       Number(kPurchaseStatePurchased) + "\", \"purchaseToken\":" + Json_Quote(token) +
                                       ", \"orderId\":" + Json_Quote(token) + " }");
    }
    for (const std::string& id : invalidIds) Warn("Invalid product id: " + id);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The pending ids are cleared once answered; mKnownIDs keeps them.
        mProductIDs.clear();
    }
    // The status "0" comes last, after all product and purchase replies of this answer.
    Reply(kStoreReplyStatus, "0");
}

void PurchaseController::RestoreCompletedTransactions()
{
    // The simulated store's record of what the user owns is the purchased
    // flags of the products this client knows of.
    std::vector<std::string> owned;
    // The known ids are copied under the lock so the settings are read without holding it.
    std::set<std::string> known;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        known = mKnownIDs;
    }
    for (const std::string& id : known)
        if (ProductPurchased(id)) owned.push_back(id);
    HostStore_SetObserver(this);
    HostStore_RestoreCompletedTransactions(owned);
}

void PurchaseController::PurchaseContent(const std::string& productId, int purchaseIndex)
{
    if (!HostStore_CanMakePayments()) {
        // Without payment permission the reply reports state -2 at once, and no payment is added
        // and no index recorded.
        Reply(kStoreReplyPurchase, "{ \"productId\":" + Json_Quote(productId) + ", \"purchaseState\":" +
                                       Number(kPurchaseStateNotAllowed) + ", \"purchaseIndex\":" +
                                       Number(purchaseIndex) + " }");
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // One index per product id: buying the same id again before its answer replaces the
        // earlier index.
        mPurchases[productId] = purchaseIndex;
        mKnownIDs.insert(productId);
    }
    HostStore_SetObserver(this);
    HostStore_AddPayment(productId);
}

void PurchaseController::ConsumeContent(const std::string& productId)
{
    HostServices_Log("store consume " + productId);
    if (ProductPurchased(productId)) {
        // Consuming clears the flag but not the token, so the reply still carries the token of the
        // last purchase.
        RecordProductPurchased(productId, false);
        Reply(kStoreReplyConsume, "{ \"productId\":" + Json_Quote(productId) +
                                      ", \"token\":" + Json_Quote(GetProductToken(productId)) +
                                      ", \"consumed\":\"true\", \"response\":0 }");
        return;
    }
    Warn("The product requested for consumption has not previously been registered purchased");
    // A product not flagged purchased gets consumed "false" with response 6.
    Reply(kStoreReplyConsume, "{ \"productId\":" + Json_Quote(productId) + ", \"consumed\":\"false\", \"response\":6 }");
}

void PurchaseController::TransactionsUpdated(const std::vector<HostTransaction>& transactions)
{
    for (const HostTransaction& t : transactions) {
        switch (t.state) {
        case kHostTransactionPurchased: CompleteTransaction(t); break;
        case kHostTransactionFailed: FailedTransaction(t); break;
        case kHostTransactionRestored: RestoreTransaction(t); break;
        // Transactions in any other state are left alone and not finished here.
        default: break;
        }
    }
}

void PurchaseController::CompleteTransaction(const HostTransaction& t)
{
    // 0 when no index was recorded for the product id.
    int index = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = mPurchases.find(t.productId);
        if (it != mPurchases.end()) index = it->second;
    }
    PurchaseSuccess(t, index);
}

void PurchaseController::RestoreTransaction(const HostTransaction& t)
{
    Log("Transaction restored");
    // A restored purchase carries purchase index -1.
    PurchaseSuccess(t, -1);
}

void PurchaseController::PurchaseSuccess(const HostTransaction& t, int purchaseIndex)
{
    // The flag and token are saved before the reply, so a consume or restore that follows finds
    // them; the transaction is finished only after the reply was handed over.
    RecordProductPurchased(t.productId, true);
    RecordProductToken(t.productId, t.identifier);
    Reply(kStoreReplyPurchase, "{ \"productId\":" + Json_Quote(t.productId) + ", \"purchaseState\":" +
                                   Number(kPurchaseStatePurchased) + ", \"purchaseIndex\":" + Number(purchaseIndex) +
                                   ", \"responseCode\":" + Number(t.state) + ", \"purchaseToken\":" +
                                   Json_Quote(t.identifier) + ", \"receipt\":" + Json_Quote(Base64(t.receipt)) +
                                   ", \"orderId\":" + Json_Quote(t.identifier) + " }");
    HostStore_FinishTransaction(t.identifier);
}

void PurchaseController::FailedTransaction(const HostTransaction& t)
{
    Log("Transaction failed: " + t.errorText + ", error code " + Number(t.errorCode));
    // Not available maps to -2, cancelled to 1, and any other code to -3.
    int state = t.errorCode == kHostStoreErrorNotAvailable ? kPurchaseStateNotAllowed
                : t.errorCode == kHostStoreErrorCancelled  ? kPurchaseStateCancelled
                                                           : kPurchaseStateFailed;
    // -1 when no index was recorded, unlike the 0 of a completed purchase.
    int index = -1;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = mPurchases.find(t.productId);
        if (it != mPurchases.end()) index = it->second;
    }
    Reply(kStoreReplyPurchase, "{ \"productId\":" + Json_Quote(t.productId) + ", \"purchaseState\":\"" +
                                   Number(state) + "\", \"purchaseIndex\":" + Number(index) +
                                   ", \"responseCode\":" + Number(t.errorCode) + " }");
    HostStore_FinishTransaction(t.identifier);
}

void PurchaseController::RestoreFinished()
{
    // Restore replies "1" here and "0" from RestoreFailed; the error text is not passed on.
    Reply(kStoreReplyRestore, "1");
}

void PurchaseController::RestoreFailed(const std::string&)
{
    Reply(kStoreReplyRestore, "0");
}

void Purchase_LoadStore(const char* const* ids, int count)
{
    std::vector<std::string> list;
    // A null id becomes an empty string; count must not exceed the entries of ids.
    for (int i = 0; i < count; ++i) list.emplace_back(ids[i] != nullptr ? ids[i] : "");
    PurchaseController::Instance().LoadStore(list);
}

void Purchase_Buy(const char* productId, const char*, int purchaseIndex)
{
    // A null product id is passed on as an empty string.
    PurchaseController::Instance().PurchaseContent(productId != nullptr ? productId : "", purchaseIndex);
}

void Purchase_Consume(const char* productId)
{
    PurchaseController::Instance().ConsumeContent(productId != nullptr ? productId : "");
}

void Purchase_Restore()
{
    PurchaseController::Instance().RestoreCompletedTransactions();
}
