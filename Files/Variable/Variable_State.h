// The built-in variables' state in one record: the value the purchase
// built-ins set for the code they run, and the working directory.
// Variable_Reset puts it back to its process-start values.
#pragma once

struct VariableState {
    // iap_data: the ds_map of the purchase event being run, -1 outside one
    // (set by the purchase events).
    int iapData = -1;
    // working_directory: the game file's folder (a manager block), null
    // until Variable_InitWorkingDirectory.
    char* workingDirectory = nullptr;
};

extern VariableState g_Variable;
// iap_data: the store's map of the event being run.
inline void Variable_SetIAPData(int map) { g_Variable.iapData = map; }

// Frees the working directory and sets every field to its start value.
void Variable_Reset();
