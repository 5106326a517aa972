// The store's records, the reply texts the client writes and the engine's
// reading of them.
#include <json-c/json.h>

#include <set>

#include "Code/Builtin.h"
#include "Function/Function_IAP.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Platform/iPad/PurchaseController.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSNative.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

// Each test starts and ends with empty store state, because IAP_Reset runs after the base SetUp
// and again before the base TearDown. The platform functions are registered only when
// "iap_activate" is not yet found, so fixtures that run later in the same process skip
// InitVexaFunctions.
class IAPTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        int id;
        if (!Builtin_Find("iap_activate", &id)) InitVexaFunctions();
        IAP_Reset();
    }
    void TearDown() override
    {
        IAP_Reset();
        FunctionTest::TearDown();
    }

    static json_object* Parse(const char* text)
    {
        json_object* v = json_tokener_parse(text);
        // EXPECT_NE records a failure but does not stop the test, so a caller can still get
        // nullptr back; streaming the text shows which input failed to parse.
        EXPECT_NE(v, nullptr) << text;
        return v;
    }
    // A text value as it is, a real as a whole number.
    static std::string Value(int handle, const char* key)
    {
        // Builds a string key that points at the caller's text. The key is only used for the
        // lookup and is never freed here.
        VMValue k;
        k.str = const_cast<char*>(key);
        k.flags = 0;
        k.kind = VALUE_STRING;
        const VMValue* value = DSMap_Get(handle)->FindValue(&k);
        // "(none)" keeps a missing key apart from a key whose value is the empty string.
        if (value == nullptr) return "(none)";
        if (value->Kind() == VALUE_STRING) return value->str != nullptr ? value->str : "";
        // The cast truncates toward zero, so 7.9 gives "7" and -2 gives "-2".
        return std::to_string((long long)value->real);
    }
    // The keys in name order.
    static std::string Keys(int handle)
    {
        CDS_Map* map = DSMap_Get(handle);
        std::set<std::string> names;
        // A null map gives no keys. The set sorts and removes duplicates, so the result does not
        // depend on the map's pair order; keys "verified" and "id" give "id verified ".
        for (int i = 0; map != nullptr && i < map->Size(); ++i) names.insert(map->PairAt(i)->key.str);
        std::string keys;
        for (const std::string& n : names) keys += n + " ";
        return keys;
    }
};

TEST_F(IAPTest, ProductRecordsFromJSONAndMaps)
{
    IAPProduct_Class p;
    // The keys differ in case from the field names, yet id and title are read, so matching ignores
    // case. A numeric "price" is not taken, and "other" is ignored.
    json_object* v = Parse(R"({"PRODUCTID": "p1", "Title": "t", "price": 5, "other": "x"})");
    p.FromJSON(v);
    json_object_put(v);
    EXPECT_EQ(p.id, "p1");
    EXPECT_EQ(p.title, "t");
    EXPECT_FALSE(p.price.has_value());  // not a string

    int map = DSMap_CreateC();
    DSMap_Get(map)->AddCValue("id", "q", 0);
    // A real price is written with two decimals: 1.5 becomes "1.50".
    DSMap_Get(map)->AddCValue("price", nullptr, 1.5);
    IAPProduct_Class q;
    ASSERT_TRUE(q.FromDsMap(map));
    EXPECT_EQ(q.id, "q");
    EXPECT_EQ(q.price, "1.50");
    EXPECT_FALSE(q.type.has_value());
    // The same map and record are reused, so the second FromDsMap reads itemType that the first
    // call did not see.
    DSMap_Get(map)->AddCValue("itemType", "consumable", 0);
    ASSERT_TRUE(q.FromDsMap(map));
    EXPECT_EQ(q.type, "consumable");

    // Only an id: exactly "id" and "verified".
    IAPProduct_Class only;
    only.id = "z";
    // The map still holds id, price and itemType from above, yet only two keys remain afterwards,
    // so ToDsMap replaces the map's contents rather than adding to them.
    ASSERT_TRUE(only.ToDsMap(map));
    EXPECT_EQ(Keys(map), "id verified ");
    // A handle that names no map makes ToDsMap return false and raise the error that TakeError
    // reads.
    EXPECT_FALSE(only.ToDsMap(99999));
    EXPECT_EQ(TakeError(), "Data structure with index does not exist.");
}

TEST_F(IAPTest, PurchaseRecordsFromJSONAndToMaps)
{
    IAPPurchase_Class p;
    json_object* v = Parse(R"({"purchaseState": "0"})");
    // With no "purchaseIndex" FromJSON returns -1, but the state is still read, and from a string
    // "0".
    EXPECT_EQ(p.FromJSON(v), -1);
    json_object_put(v);
    EXPECT_EQ(p.purchaseState, 0);

    IAPPurchase_Class q;
    // FromJSON returns the record's purchaseIndex, 3. A numeric orderId becomes its JSON text,
    // purchaseTime 7.9 is cut to 7, and a missing purchaseState gives kPurchaseStateNew.
    v = Parse(R"({"productId": "A", "purchaseIndex": 3, "responseCode": 1, "orderId": 12, "purchaseTime": 7.9})");
    EXPECT_EQ(q.FromJSON(v), 3);
    json_object_put(v);
    EXPECT_EQ(q.orderId, "12");  // not a string: its JSON text
    EXPECT_EQ(q.purchaseTime, 7);
    EXPECT_EQ(q.response, 0);  // "responseCode" is not "response"
    EXPECT_EQ(q.purchaseState, kPurchaseStateNew);

    int map = DSMap_CreateC();
    ASSERT_TRUE(q.ToDsMap(map));
    // All eight keys are written even when most fields were never set.
    EXPECT_EQ(Keys(map), "order payload product receipt response status time token ");
    // An unset receipt is written as an empty string rather than left out, and a record with no
    // state reports status -2.
    EXPECT_EQ(Value(map, "receipt"), "");
    EXPECT_EQ(Value(map, "status"), "-2");
}

TEST_F(IAPTest, ReplyTextsEscapeWhatTheyInsert)
{
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"plain £1.49", "\"plain £1.49\""},
        {"Say \"hi\"", "\"Say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"line\nnext\x01", "\"line\\nnext\\u0001\""},
    };
    for (const auto& c : cases) {
        std::string q = Json_Quote(c.text);
        EXPECT_EQ(q, c.quoted);
        // Parsing the quoted form with json-c must give back the original text, which shows the
        // quoting is valid JSON.
        json_object* v = Parse(q.c_str());
        EXPECT_STREQ(json_object_get_string(v), c.text);
        json_object_put(v);
    }
}

TEST_F(IAPTest, MalformedRepliesAreDroppedAndProductRepliesUpdateTheList)
{
    // Activating with -1 loads no products, so the list fills only from the replies below.
    Real("return iap_activate(-1)");  // a load with no products
    // This title has an unescaped quote, so the reply is not valid JSON and is dropped.
    IAP_QueueStoreReply(1, "{ \"productId\":\"A\", \"title\":\"x\"y\" }");
    IAP_QueueStoreReply(1, ("{ \"productId\":\"A\", \"title\":" + Json_Quote("x\"y") + " }").c_str());
    // A reply without a productId adds no product.
    IAP_QueueStoreReply(1, "{ \"title\":\"no id\" }");
    IAP_QueueStoreReply(0, "0");
    // Queued replies take effect only here, in queue order, so three product replies leave one
    // product and the kind-0 reply leaves the status at kIAPAvailable.
    IAP_ProcessEvents();
    ASSERT_EQ(IAP_ProductCount(), 1);
    EXPECT_EQ(IAP_Product(0)->title, "x\"y");
    EXPECT_TRUE(IAP_Product(0)->verified);
    EXPECT_EQ(IAP_Status(), kIAPAvailable);

    // A purchase reply for an index that names no record of the product
    // takes the first empty slot; one with the same order id updates it.
    IAP_QueueStoreReply(2, "{ \"productId\":\"A\", \"purchaseState\":0, \"purchaseIndex\":5, \"orderId\":\"o1\" }");
    // The same orderId finds the slot filled by the first reply, so the state changes from 0 to 1
    // and the slot count stays at one.
    IAP_QueueStoreReply(2, "{ \"productId\":\"A\", \"purchaseState\":1, \"purchaseIndex\":-1, \"orderId\":\"o1\" }");
    IAP_ProcessEvents();
    ASSERT_EQ(IAP_PurchaseSlotCount(), 1);
    EXPECT_EQ(IAP_Purchase(0)->purchaseState, 1);
    // Even with state 1 the product does not count as purchased.
    EXPECT_EQ(Real("return iap_is_purchased(\"A\")"), 0);
}

}  // namespace
}  // namespace fntest
