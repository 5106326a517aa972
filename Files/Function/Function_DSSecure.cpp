// ds_map_secure_save and ds_map_secure_load. Neither reports anything: a
// handle or name of the wrong kind saves nothing or loads -1.
#include "Function/Function_DSArgs.h"
#include "Function/Function_DSGrid.h"
#include "Support/Support_DSSecure.h"

namespace {

const char* NameArg(const VMValue* v)
{
    return v->Kind() == VALUE_STRING ? v->str : nullptr;
}

}  // namespace

void F_DsMapSecureSave(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    DSMap_SecureSave(dsargs::RoundArg(args, 0), NameArg(&args[1]));
}

void F_DsMapSecureLoad(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Value_SetReal(result, DSMap_SecureLoad(NameArg(&args[0])));
}
