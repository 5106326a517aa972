// Variable names by id, shared by the compiler, the game data loader, the
// debugger, the variable built-ins and saved games, so that one name has one
// id everywhere. User variables take ids from 100000 in the order their names
// are first added; built-in variables keep their table position.
#pragma once

constexpr int VARIABLE_USER_BASE = 100000;

// The id of name among the user variables (first exact match), appending it
// when new (a null name appends an empty entry).
int Variable_AddName(const char* name);

// The id of the first user variable named exactly name, or -1.
int Variable_FindUserId(const char* name);

// The built-in variable's index when name is one, else Variable_AddName.
int Variable_FindOrAddId(const char* name);

// The variable's name: for an id below 100000 the built-in variable's name;
// "<unknown variable>" for a user id without a name.
const char* Variable_GetName(int id);

// The number of user variable names.
int Variable_UserNameCount();
