// The built-in groups' state: a group keeps a record of its own (the INI
// group's open INI, the store's, the interaction group's, the
// notifications'); Function_Reset resets them all.
#pragma once

void Function_Reset();
