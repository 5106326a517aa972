/*
 * Wraps the JSON support routines as the two built-ins and registers them; both overwrite the
 * result.
 */
#include "Function/Function_JSON.h"

#include "Function/Function_DSArgs.h"
#include "Support/Support_JSON.h"

void F_JsonEncode(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    char* text = nullptr;
    DSMap_ToJSONText(dsargs::TruncArg(args, 0), &text);
    // Releases the old result, then hands it the text, which stays null when the handle names no
    // map.
    Value_Free(result);
    result->kind = VALUE_STRING;
    result->str = text;
}

void F_JsonDecode(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Value_SetReal(result, JSON_Decode(&args[0]));
}

void InitJSONFunctions()
{
    Builtin_Register("json_encode", F_JsonEncode, 1);
    Builtin_Register("json_decode", F_JsonDecode, 1);
}
