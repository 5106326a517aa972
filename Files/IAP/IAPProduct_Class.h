// One product of the store: the id the game declared, and what the store
// says of it (title, description, price as shown, type), with the verified
// flag set once the store has answered for it. Filled from a store reply's
// JSON object or from a game's ds_map, written to a ds_map for game code.
#pragma once

#include <optional>
#include <string>

struct json_object;

class IAPProduct_Class {
public:
    std::optional<std::string> id;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> price;
    std::optional<std::string> type;
    bool verified = false;

    // Every field but the verified flag (unset texts unset the field).
    void Copy(const IAPProduct_Class& source);
    // Members whose values are JSON strings, by name without regard to case:
    // "productId", "title", "price", "description", "type". Other members
    // are ignored; fields without a member keep their value.
    void FromJSON(json_object* object);
    // Keys "id", "title", "description" (texts), "price" (a text, or a real
    // as "%.2f"), "type" (a text; "itemType" when "type" is missing).
    // Missing keys and values of other kinds leave the field as it is. False
    // when the handle names no map (reported as the ds_map built-ins do).
    bool FromDsMap(int map);
    // Clears the map, then "id", "title", "description", "price", "type"
    // (the set ones) and "verified" (0 or 1). False when the handle names no
    // map (reported).
    bool ToDsMap(int map) const;
};
