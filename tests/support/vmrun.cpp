// tarnwick-vmrun: runs byte code (or source text) on a dummy instance and
// prints the console and the result.
//   tarnwick-vmrun [--source | --expression] FILE     ("-" reads stdin)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Base/EngineExit.h"
#include "support/VMHarness.h"

int main(int argc, char** argv)
{
    bool source = false, expression = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--source") == 0) source = true;
        else if (std::strcmp(argv[i], "--expression") == 0) source = expression = true;
        else file = argv[i];
    }
    if (file == nullptr) {
        std::fprintf(stderr, "usage: tarnwick-vmrun [--source | --expression] FILE\n");
        return 1;
    }
    std::stringstream text;
    if (std::strcmp(file, "-") == 0) {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(file);
        if (!in) {
            std::fprintf(stderr, "tarnwick-vmrun: cannot read %s\n", file);
            return 1;
        }
        text << in.rdbuf();
    }
    VMHarness::Start();
    try {
        return VMHarness::RunText(text.str(), source, expression);
    } catch (const EngineExit& e) {
        return e.status;
    }
}
