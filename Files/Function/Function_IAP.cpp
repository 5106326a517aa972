/*
 * Keeps the in-app purchase state that scripts see: a product list, purchase slots and a status
 * word that gates requests. Built-ins build requests and hand them to Dispatch, which submits them
 * to the purchase controller, defers them while one is in flight, or drops them. Store replies are
 * parsed in IAP_QueueStoreReply and queued under g_ReplyMutex, so they may be queued on another
 * thread than the drain. IAP_ProcessEvents applies each reply to the state, then raises the IAP
 * async event with a map as iap_data and destroys the map. Replies queued before InitIAPFunctions
 * creates the mutex are discarded.
 */
#include "Function/Function_IAP.h"

#include <json-c/json.h>
#include <strings.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Base/MathHelpers.h"
#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Object/Object_Event.h"
#include "Platform/Thread.h"
#include "Platform/iPad/PurchaseController.h"
#include "Support/Support_Async.h"
#include "Support/Support_AsyncEvents.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSNative.h"
#include "Support/Support_JSON.h"
#include "Variable/Variable_BuiltIn.h"
#include "Variable/Variable_State.h"

namespace {

// One store request; product and payload matter for purchase, consume and verify, and
// purchaseIndex is the slot passed to Purchase_Buy.
struct IAPRequest {
    int type = kIAPRequestLoad;
    std::string product;
    std::string payload;
    int purchaseIndex = 0;
};

// Drops the json-c reference, so a reply's parsed tree is freed with the reply.
struct JsonRelease {
    void operator()(json_object* v) const { json_object_put(v); }
};
using JsonValue = std::unique_ptr<json_object, JsonRelease>;

// A parsed store reply: value carries status and restore replies, json carries product, purchase
// and consume replies.
struct IAPReply {
    int type = 0;
    int value = 0;  // status or restore result
    JsonValue json;
};

// The purchases vector keeps its indices stable: a consumed purchase leaves a null slot that later
// acquires reuse. deferred runs first in, first out.
struct IAPState {
    int status = kIAPNotActivated;
    std::vector<IAPProduct_Class> products;
    std::vector<std::unique_ptr<IAPPurchase_Class>> purchases;  // null: an empty slot
    std::deque<IAPRequest> deferred;
};

IAPState g_IAP;
Mutex* g_ReplyMutex = nullptr;
std::deque<IAPReply> g_Replies;  // under g_ReplyMutex

#define IAP_BUILTIN(name)                                                                               \
    void name([[maybe_unused]] VMValue* result, [[maybe_unused]] CInstance* self,                         \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] VMValue* args)

void Billing(const char* format, const char* text)
{
    DebugConsole->Output(format, text);
}

// A linear search for the first product with that id; products without an id never match.
int FindProduct(const std::string& id)
{
    for (size_t i = 0; i < g_IAP.products.size(); ++i)
        if (g_IAP.products[i].id && *g_IAP.products[i].id == id) return (int)i;
    return -1;
}

// Runs a request now.
void Submit(const IAPRequest& r)
{
    // The status is set before the store call, so requests dispatched while it runs are deferred.
    switch (r.type) {
    case kIAPRequestLoad: {
        g_IAP.status = kIAPLoading;
        std::vector<const char*> ids;
        // A load sends every known id, with "" for a product that has none.
        for (const IAPProduct_Class& p : g_IAP.products) ids.push_back(p.id ? p.id->c_str() : "");
        Purchase_LoadStore(ids.data(), (int)ids.size());
        break;
    }
    case kIAPRequestPurchase:
        g_IAP.status = kIAPProcessing;
        Purchase_Buy(r.product.c_str(), r.payload.c_str(), r.purchaseIndex);
        break;
    case kIAPRequestConsume:
        g_IAP.status = kIAPProcessing;
        Purchase_Consume(r.product.c_str());
        break;
    case kIAPRequestVerify:
        g_IAP.status = kIAPProcessing;
        // Answered here, as if the store had sent the product's id alone.
        IAP_QueueStoreReply(kStoreReplyProduct, ("{ \"productId\":" + Json_Quote(r.product) + " }").c_str());
        break;
    case kIAPRequestRestore:
        g_IAP.status = kIAPRestoring;
        Purchase_Restore();
        break;
    default: g_IAP.status = kIAPAvailable; break;
    }
}

// Runs, defers or drops a new request by the status word.
void Dispatch(const IAPRequest& r)
{
    bool load = r.type == kIAPRequestLoad;
    switch (g_IAP.status) {
    case kIAPNotActivated:
    case kIAPUnavailable:
        // Only a load may run here, so activation can be retried after the store reported itself
        // unavailable.
        if (load) Submit(r);
        else Billing("BILLING: Request ignored; Store is not available\n%s", "");
        break;
    case kIAPLoading:
    case kIAPProcessing:
        Billing("BILLING: Request deferred, store isn't available right now\n%s", "");
        // Deferred requests run one at a time, each when a reply completes the request before it.
        g_IAP.deferred.push_back(r);
        break;
    case kIAPAvailable:
        if (load) Billing("BILLING: Activate request ignored; Store has already loaded\n%s", "");
        else Submit(r);
        break;
    // Restoring, and any other status, drops the request without a message.
    default: break;  // restoring: dropped silently
    }
}

void RunDeferred()
{
    // Only one request runs; Submit makes the store busy again, so the next waits for the
    // following completion.
    if (g_IAP.deferred.empty()) return;
    IAPRequest r = g_IAP.deferred.front();
    g_IAP.deferred.pop_front();
    DebugConsole->Output("BILLING: Executing deferred request=%d\n", r.type);
    Submit(r);
}

void Completing()
{
    // The status must be available before RunDeferred, because Submit then replaces it with the
    // deferred request's busy status.
    g_IAP.status = kIAPAvailable;
    RunDeferred();
}

bool SameNoCase(const std::optional<std::string>& a, const std::string& b)
{
    return a && strcasecmp(a->c_str(), b.c_str()) == 0;
}

// The record a purchase reply updates (see the drain); its index.
int ChooseRecord(const IAPPurchase_Class& read, int p)
{
    // The order of choice is: the hinted slot p if it holds the same product (case-insensitive); a
    // slot with the same order id; a slot with the same product whose purchaseState is 0; the
    // first empty slot; a new slot. For example, p = 3 with slot 3 holding another product falls
    // through to the order-id search. The caller guarantees read.productId is set.
    auto& list = g_IAP.purchases;
    if (p >= 0 && p < (int)list.size() && list[(size_t)p] && SameNoCase(list[(size_t)p]->productId, *read.productId))
        return p;
    if (read.orderId) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] && list[i]->orderId == read.orderId) return (int)i;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->productId == read.productId && list[i]->purchaseState == 0) return (int)i;
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i]) {
            list[i] = std::make_unique<IAPPurchase_Class>();
            return (int)i;
        }
    list.push_back(std::make_unique<IAPPurchase_Class>());
    return (int)list.size() - 1;
}

// The first member whose key matches case-insensitively; a string value comes back as is and any
// other value as its JSON text. A non-object gives "" with found false.
std::string MemberText(json_object* object, const char* name, bool* found)
{
    *found = false;
    if (json_object_get_type(object) != json_type_object) return "";
    json_object_object_foreach(object, key, value)
    {
        if (strcasecmp(key, name) != 0) continue;
        *found = true;
        return json_object_get_type(value) == json_type_string ? json_object_get_string(value)
                                                               : json_object_to_json_string(value);
    }
    return "";
}

// A product with a known id is updated in place, otherwise appended; either way it is marked
// verified. The map reports the id and index, or an index of -1 when the reply carried no id.
void ApplyProduct(CDS_Map* map, json_object* json)
{
    IAPProduct_Class read;
    read.FromJSON(json);
    if (read.id) {
        int index = FindProduct(*read.id);
        if (index < 0) {
            g_IAP.products.emplace_back();
            index = (int)g_IAP.products.size() - 1;
        }
        g_IAP.products[(size_t)index].Copy(read);
        g_IAP.products[(size_t)index].verified = true;
        map->AddCValue("product", read.id->c_str(), 0);
        map->AddCValue("index", nullptr, index);
    } else {
        map->AddCValue("product", nullptr, 0);
        map->AddCValue("index", nullptr, -1);
    }
    // During a load many product replies arrive, so the status stays loading until the status
    // reply completes it.
    if (g_IAP.status != kIAPLoading) Completing();
}

void ApplyPurchase(CDS_Map* map, json_object* json)
{
    IAPPurchase_Class read;
    // FromJSON gives the slot hint that ChooseRecord tries first.
    int index = read.FromJSON(json);
    if (read.productId) {
        index = ChooseRecord(read, index);
        g_IAP.purchases[(size_t)index]->Copy(read);
    }
    map->AddCValue("index", nullptr, index);
    map->AddCValue("response", nullptr, read.response);
    // Purchase replies during a load or a restore leave the status for the status or restore reply
    // to complete.
    if (g_IAP.status != kIAPLoading && g_IAP.status != kIAPRestoring) Completing();
}

void ApplyConsume(CDS_Map* map, json_object* json)
{
    bool hasId, hasToken, hasConsumed;
    std::string id = MemberText(json, "productId", &hasId);
    std::string token = MemberText(json, "token", &hasToken);
    // Accepted when the member's text is "true" in any case, so both a JSON true and the string
    // "true" count.
    bool consumed = strcasecmp(MemberText(json, "consumed", &hasConsumed).c_str(), "true") == 0;
    if (hasId && consumed) {
        Billing("BILLING(R): Product %s has been consumed\n", id.c_str());
        auto& list = g_IAP.purchases;
        for (size_t i = 0; i < list.size(); ++i) {
            // A slot is freed only when both the product id and the token match; freed slots are
            // reused by iap_acquire and ChooseRecord.
            if (!list[i] || list[i]->productId != id || list[i]->purchaseToken != std::optional<std::string>(token))
                continue;
            DebugConsole->Output("BILLING(R): Invalidating purchase %d\n", (int)i);
            list[i].reset();
        }
    }
    if (hasId) map->AddCValue("product", id.c_str(), 0);
    else map->AddCValue("product", nullptr, 0);
    map->AddCValue("consumed", nullptr, hasId && consumed ? 1 : 0);
    // Every consume reply completes the status, consumed or not.
    Completing();
}

// Hands the map to game code as iap_data and raises the IAP event.
void Raise(int handle)
{
    // The map lives only while the event runs: it is destroyed right after, so scripts must copy
    // what they keep from iap_data.
    Variable_SetIAPData(handle);
    Event_PerformAsync(kAsyncEventIap);
    DSMap_Destroy(handle);
}

bool CountIs(int argc, int count)
{
    if (argc == count) return true;
    ReportRuntimeError("Illegal argument count", false);
    return false;
}

const char* TextOf(const VMValue& v)
{
    return v.Kind() == VALUE_STRING && v.str != nullptr ? v.str : "";
}

// A number (an int64 as its real) toward zero, held at int's bounds; -1 for
// any other kind.
int WholeOf(const VMValue& v)
{
    // For example 2.9 gives 2 and -0.5 gives 0; a real -1 and a text both give -1.
    return Arg_IsNumber(v) ? Math_TruncToInt32(Arg_GetReal(&v, 0)) : -1;
}

// A product named by its id (a text) or index (a number); -1 for none.
int ProductArg(const VMValue& v)
{
    if (v.Kind() == VALUE_STRING) return FindProduct(TextOf(v));
    if (!Arg_IsNumber(v)) return -1;
    int i = WholeOf(v);
    // Indices outside the product list give -1.
    return i >= 0 && i < (int)g_IAP.products.size() ? i : -1;
}

void AppendProductFromMap(int handle, const char* id)
{
    IAPProduct_Class p;
    // The id taken from the key is set first, so a value in the map may replace it; a product left
    // without an id gets "", so every appended product has an id. Duplicates are not checked.
    if (id != nullptr) p.id = id;
    if (handle >= 0) p.FromDsMap(handle);
    if (!p.id) p.id = "";
    g_IAP.products.push_back(p);
}

IAP_BUILTIN(F_IapActivate)
{
    // A wrong count is ignored without an error.
    if (argc != 1) return;
    if (args[0].Kind() == VALUE_STRING) {
        // A text is decoded as JSON; each key is a product id and its value, if a number, a map
        // handle of that product's fields.
        int decoded = JSON_Decode(&args[0]);
        CDS_Map* map = decoded >= 0 ? DSMap_Get(decoded) : nullptr;
        if (map != nullptr) {
            for (int i = 0; i < map->Size(); ++i) {
                DSMapPair* pair = map->PairAt(i);
                if (pair == nullptr || pair->key.Kind() != VALUE_STRING) continue;
                int values = WholeOf(pair->value);
                AppendProductFromMap(values, pair->key.str);
            }
            map->Clear();
            DSMap_Destroy(decoded);
        }
    } else if (Arg_IsNumber(args[0])) {
        CDS_List* list = g_DSLists.Get(WholeOf(args[0]));
        for (int i = 0; list != nullptr && i < list->Size(); ++i) {
            const VMValue* v = list->Get(i);
            // From a list, only non-negative real entries are used, each as a map handle.
            if (v != nullptr && v->Kind() == VALUE_REAL && v->real >= 0) AppendProductFromMap(Math_TruncToInt32(v->real), nullptr);
        }
    }
    // The load is dispatched even when no product was added.
    Dispatch({kIAPRequestLoad, "", "", 0});
}

IAP_BUILTIN(F_IapStatus)
{
    if (CountIs(argc, 0)) Value_SetReal(result, g_IAP.status);
}

IAP_BUILTIN(F_IapAcquire)
{
    Value_SetReal(result, -1);
    if (!CountIs(argc, 2)) return;
    if (args[0].Kind() != VALUE_STRING) {
        ReportRuntimeError("Illegal argument to iap_acquire() - product_id must be a string", false);
        return;
    }
    std::string id = TextOf(args[0]);
    if (FindProduct(id) < 0) {
        WarningConsole->Output("BILLING(R): Error, product %s does not exist\n", id.c_str());
        return;
    }
    auto& list = g_IAP.purchases;
    size_t slot = 0;
    while (slot < list.size() && list[slot]) ++slot;
    if (slot == list.size()) list.emplace_back();
    list[slot] = std::make_unique<IAPPurchase_Class>();
    list[slot]->productId = id;
    Dispatch({kIAPRequestPurchase, id, TextOf(args[1]), (int)slot});
    // The slot is returned whether the request ran now or was deferred.
    Value_SetReal(result, (double)slot);
}

IAP_BUILTIN(F_IapConsume)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 1)) return;
    if (args[0].Kind() != VALUE_STRING) {
        ReportRuntimeError("Illegal argument to iap_consume() - product_id must be a string", false);
        return;
    }
    std::string id = TextOf(args[0]);
    if (FindProduct(id) < 0) {
        WarningConsole->Output("BILLING(R): Error, product %s does not exist\n", id.c_str());
        return;
    }
    Dispatch({kIAPRequestConsume, id, "", 0});
}

IAP_BUILTIN(F_IapIsPurchased)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 1)) return;
    std::string id = TextOf(args[0]);
    // True when any slot holds the product with purchaseState 0.
    for (const auto& p : g_IAP.purchases)
        if (p && p->productId == id && p->purchaseState == 0) Value_SetReal(result, 1);
}

IAP_BUILTIN(F_IapEnumerateProducts)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 1)) return;
    int handle = WholeOf(args[0]);
    // The list must already exist; each product's id is appended, "" for none.
    if (g_DSLists.Get(handle) == nullptr) {
        ReportRuntimeError("Data structure with index does not exist.", false);
        return;
    }
    for (const IAPProduct_Class& p : g_IAP.products) DSList_AddStringC(handle, p.id ? p.id->c_str() : "");
}

IAP_BUILTIN(F_IapRestoreAll)
{
    Value_SetReal(result, 0);
    if (CountIs(argc, 0)) Dispatch({kIAPRequestRestore, "", "", 0});
}

IAP_BUILTIN(F_IapProductDetails)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 2)) return;
    int index = ProductArg(args[0]);
    if (index < 0) return;
    IAPProduct_Class& p = g_IAP.products[(size_t)index];
    // An unverified product asks the store to verify it, but its details are written at once from
    // the data held now.
    if (!p.verified) Dispatch({kIAPRequestVerify, p.id.value_or(""), "", 0});
    p.ToDsMap(WholeOf(args[1]));
    Value_SetReal(result, 1);
}

IAP_BUILTIN(F_IapPurchaseDetails)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 2)) return;
    const auto& list = g_IAP.purchases;
    int index = -1;
    if (args[0].Kind() == VALUE_STRING) {
        // A text names a purchase by its order id, the first match winning; a number names a slot
        // directly.
        for (size_t i = 0; i < list.size() && index < 0; ++i)
            if (list[i] && list[i]->orderId && *list[i]->orderId == TextOf(args[0])) index = (int)i;
    } else {
        index = WholeOf(args[0]);
    }
    if (index < 0 || index >= (int)list.size() || !list[(size_t)index]) return;
    list[(size_t)index]->ToDsMap(WholeOf(args[1]));
    Value_SetReal(result, 1);
}

IAP_BUILTIN(F_IapRetired)
{
    ShowError("IAP routine has been deprecated", true);
}

// Besides the live names, iap_store_status aliases iap_status, and retired names only report an
// error.
const BuiltinRegistration kIAPBuiltins[] = {
    {"iap_activate", F_IapActivate, 1},
    {"iap_status", F_IapStatus, 0},
    {"iap_acquire", F_IapAcquire, 2},
    {"iap_consume", F_IapConsume, 1},
    {"iap_is_purchased", F_IapIsPurchased, 1},
    {"iap_enumerate_products", F_IapEnumerateProducts, 1},
    {"iap_restore_all", F_IapRestoreAll, 0},
    {"iap_product_details", F_IapProductDetails, 2},
    {"iap_purchase_details", F_IapPurchaseDetails, 2},
    {"iap_store_status", F_IapStatus, 0},
    {"iap_event_queue", F_IapRetired, 0},
    {"iap_product_status", F_IapRetired, 1},
    {"iap_is_downloaded", F_IapRetired, 1},
    {"iap_product_files", F_IapRetired, 2},
    {"iap_files_purchased", F_IapRetired, 0},
};

}  // namespace

void IAP_QueueStoreReply(int kind, const char* text)
{
    // Parsing happens on the caller's side before the lock: status and restore texts are read as
    // decimal numbers, so a non-number reads 0, which a status reply treats as available.
    if (text == nullptr) text = "";
    IAPReply reply;
    reply.type = kind;
    switch (kind) {
    case kStoreReplyStatus:
    case kStoreReplyRestore: reply.value = (int)std::strtol(text, nullptr, 10); break;
    case kStoreReplyProduct:
    case kStoreReplyPurchase:
    case kStoreReplyConsume: {
        reply.json.reset(json_tokener_parse(text));
        // Malformed JSON is logged and the reply dropped; unknown kinds are dropped too.
        if (reply.json == nullptr) {
            const char* format = kind == kStoreReplyProduct    ? "BILLING: FATAL ERROR Product details data malformed %s\n"
                                 : kind == kStoreReplyPurchase ? "BILLING: FATAL ERROR Purchase data malformed %s\n"
                                                               : "BILLING: FATAL ERROR Consume data malformed %s\n";
            Billing(format, text);
            return;
        }
        break;
    }
    default: return;
    }
    if (g_ReplyMutex == nullptr) return;
    g_ReplyMutex->Lock();
    g_Replies.push_back(std::move(reply));
    g_ReplyMutex->Unlock();
}

void IAP_ProcessEvents()
{
    if (g_ReplyMutex == nullptr) return;
    // The lock is held only for the swap; replies queued during the drain wait for the next call.
    std::deque<IAPReply> replies;
    g_ReplyMutex->Lock();
    replies.swap(g_Replies);
    g_ReplyMutex->Unlock();
    for (IAPReply& r : replies) {
        int handle = DSMap_CreateC();
        CDS_Map* map = DSMap_Get(handle);
        map->AddCValue("type", nullptr, r.type);
        switch (r.type) {
        case kStoreReplyStatus:
            map->AddCValue("status", nullptr, r.value);
            // Status 0 makes the store available and runs a deferred request; any other value
            // marks it unavailable.
            if (r.value == 0) Completing();
            else g_IAP.status = kIAPUnavailable;
            break;
        case kStoreReplyProduct: ApplyProduct(map, r.json.get()); break;
        case kStoreReplyPurchase: ApplyPurchase(map, r.json.get()); break;
        case kStoreReplyConsume: ApplyConsume(map, r.json.get()); break;
        case kStoreReplyRestore:
            map->AddCValue("result", nullptr, r.value);
            Completing();
            break;
        default: break;
        }
        // The parsed JSON is freed before the event is raised.
        r.json.reset();
        Raise(handle);
    }
}

void InitIAPFunctions()
{
    // The mutex is created once; a repeated init keeps it and its queue.
    if (g_ReplyMutex == nullptr) g_ReplyMutex = new Mutex("comsiapevents");
    Builtin_RegisterAll(kIAPBuiltins);
}

int IAP_Status()
{
    return g_IAP.status;
}

int IAP_ProductCount()
{
    return (int)g_IAP.products.size();
}

const IAPProduct_Class* IAP_Product(int index)
{
    // Out-of-range indices give null; for purchases, an empty slot gives null as well.
    return index >= 0 && index < (int)g_IAP.products.size() ? &g_IAP.products[(size_t)index] : nullptr;
}

int IAP_PurchaseSlotCount()
{
    return (int)g_IAP.purchases.size();
}

const IAPPurchase_Class* IAP_Purchase(int index)
{
    return index >= 0 && index < (int)g_IAP.purchases.size() ? g_IAP.purchases[(size_t)index].get() : nullptr;
}

void IAP_Reset()
{
    // The state returns to not activated with no products, purchases or deferred requests; the
    // mutex is kept, but its pending replies are cleared.
    g_IAP = IAPState{};
    if (g_ReplyMutex == nullptr) return;
    g_ReplyMutex->Lock();
    g_Replies.clear();
    g_ReplyMutex->Unlock();
    PurchaseController::Instance().Reset();
}
