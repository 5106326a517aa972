// The signatures of the built-in functions: the reference data
// (tools/reference/builtins.txt) compiled into the runner, and the listings of
// --list-builtins and --list-registry.
#pragma once

#include <string>

// "draw_sprite(sprite, subimg, x, y)" for a function the reference data
// lists ("[name]" optional, "name..." repeated); empty for any other name.
std::string BuiltinReference_Signature(const std::string& name);

// Every registered built-in function, in name order, one a line: its
// signature, or for one the data lacks "name(N arguments)" / "name(...)".
std::string Shell_BuiltinList();

// The registry for tools: tab-separated lines
//   function NAME COUNT              (-1: any number)
//   variable NAME instance|global rw|ro
//   constant NAME VALUE              (a text value in double quotes)
// functions and constants in name order, variables in registration order.
std::string Shell_RegistryList();
