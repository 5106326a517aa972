// The reference data of the built-in functions (tools/reference/builtins.txt),
// compiled in: one entry a line, "name(arguments) -> result | ...", the
// areas and the kinds of their arguments.
#pragma once

#include <map>
#include <string>
#include <vector>

extern const char kBuiltinReferenceText[];

// An argument of a function line: NAME, NAME:KIND, [NAME] or NAME..., with
// the brackets and the dots taken off; kind "" when the line gives none.
struct BuiltinReferenceArgument {
    std::string name, kind;
};

// A function line: "name(arguments) -> result | ...".
struct BuiltinReferenceFunction {
    std::string name;
    std::string signature;  // the text up to the first ')', without any ":kind"
    std::vector<BuiltinReferenceArgument> arguments;
    bool repeats = false;  // the last argument stands for any number more
    size_t area = 0;       // index into BuiltinReference::areaKinds
};

// The function lines in their order, and the kinds the "arg" lines give
// argument names: areaKinds[0] before the first "area" line (every area's),
// then one map for each area in its order.
struct BuiltinReference {
    std::vector<BuiltinReferenceFunction> functions;
    std::vector<std::map<std::string, std::string>> areaKinds;
};

// kBuiltinReferenceText read once.
const BuiltinReference& BuiltinReference_Get();
