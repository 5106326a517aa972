// One purchase made or restored in this run: the order and product ids,
// the receipt (Base64), the purchase token, the developer payload, the
// store's response code, the purchase time and state (0 purchased, 1
// cancelled, -2 not allowed or not available, -3 failed; a new record
// starts at -2).
#pragma once

#include <optional>
#include <string>

#include "Base/Types.h"

struct json_object;

constexpr int kPurchaseStateNew = -2;

class IAPPurchase_Class {
public:
    std::optional<std::string> orderId;
    std::optional<std::string> productId;
    std::optional<std::string> receipt;
    std::optional<std::string> purchaseToken;
    std::optional<std::string> developerPayload;
    s32 response = 0;
    s64 purchaseTime = 0;
    s32 purchaseState = kPurchaseStateNew;

    // Every field.
    void Copy(const IAPPurchase_Class& source) { *this = source; }
    // Members by name without regard to case: the five texts (a member that
    // is not a string gives its JSON text), "purchaseState" and "response"
    // (integers; a string is read as a decimal integer), "purchaseTime" (a
    // number, truncated). Returns "purchaseIndex" read as an integer, or -1
    // without one.
    int FromJSON(json_object* object);
    // Clears the map, then "product", "order", "receipt", "payload", "token"
    // (texts, empty when unset), "status", "time", "response" (reals). False
    // when the handle names no map (reported).
    bool ToDsMap(int map) const;
};
