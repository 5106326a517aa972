// The platform's named constants and built-in variables.
#pragma once

// Defines the platform's named constants through Constant_AddReal; start-up
// calls it right after Constants_RegisterBuiltins.
void OS_RegisterConstants();

// Registers the platform's read-only variables os_type, os_device,
// os_version, os_browser, browser_width and browser_height: the last rows of
// the built-in variable table, after Variable_InitBuiltins at start-up.
void OS_RegisterVariables();
