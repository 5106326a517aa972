#include "Base/Profile.h"

namespace {
void NoBegin(int, int) {}
void NoEnd() {}
}  // namespace

bool g_ProfileMeasuring = false;
ProfileHooks g_ProfileHooks = {NoBegin, NoEnd};
