// The store built-ins (iap_*) and the engine's side of the store: the
// product and purchase lists (IAP/IAPProduct_Class.h, IAPPurchase_Class.h),
// the store status word, the deferred requests, the reply queue the store
// client fills from any thread (guarded by the mutex "comsiapevents"), and
// the drain that applies the replies and raises the IAP event (Other 66)
// with its map in iap_data, first in the asynchronous stage.
//
// Status word: -2 not activated, -1 unavailable, 0 loading, 1 available,
// 2 processing a purchase, consume or verification, 3 restoring. A request
// runs now, waits in the deferred queue (status 0 or 2: "BILLING: Request
// deferred, store isn't available right now") or is dropped, by the
// status; every reply that completes a request makes the store available
// and runs at most one deferred request.
#pragma once

#include "IAP/IAPProduct_Class.h"
#include "IAP/IAPPurchase_Class.h"

enum IAPStatus {
    kIAPNotActivated = -2,
    kIAPUnavailable = -1,
    kIAPLoading = 0,
    kIAPAvailable = 1,
    kIAPProcessing = 2,
    kIAPRestoring = 3,
};

enum IAPRequestType {
    kIAPRequestLoad = 0,
    kIAPRequestPurchase = 1,
    kIAPRequestConsume = 2,
    kIAPRequestVerify = 3,
    kIAPRequestRestore = 4,
};

// Creates the reply queue's mutex and registers the built-ins. Once, at
// start-up. The store client's reply sink and the stage's drain are seams
// (Engine_Wire).
void InitIAPFunctions();

// The store client's answer (any thread): kind 0 status, 1 product, 2
// purchase, 3 consume (JSON texts; malformed ones are logged and dropped),
// 4 restore result.
void IAP_QueueStoreReply(int kind, const char* text);
// The drain, once per step.
void IAP_ProcessEvents();

// The state, for tests: the status word, the lists, and a reset to the
// start (status -2, no products, purchases, deferred requests or replies).
int IAP_Status();
int IAP_ProductCount();
const IAPProduct_Class* IAP_Product(int index);
int IAP_PurchaseSlotCount();
const IAPPurchase_Class* IAP_Purchase(int index);
void IAP_Reset();
