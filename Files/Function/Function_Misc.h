// The miscellaneous group: running events from game code, the
// external-library interface, debug output and the debug overlay switch,
// variables by name, dates (Function_Date.h), and window and clipboard calls
// that do nothing on this platform. Numbers are read as reals without a kind check and rounded to the
// nearest integer, ties to even; errors are runtime errors that are not fatal.
#pragma once

// Registers the group. The external_* built-ins are left out while the
// external-library switch is on.
void InitMiscFunctions();
