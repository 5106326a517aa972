#include "Base/Profile.h"

void Profile_NoBegin(int, int) {}
void Profile_NoEnd() {}
