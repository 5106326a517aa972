// tarnwick-pack: packs a game folder (game.json and its code files) into a
// game data file. See docs/PACKER.md.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "Base/Console.h"
#include "Base/EngineExit.h"
#include "pack/Pack.h"

namespace {

const char kUsage[] =
    "usage: tarnwick-pack [--source | --compiled] [--no-check] [--no-debug] [--werror] [-o OUTPUT] FOLDER\n"
    "       tarnwick-pack --manifest-doc\n"
    "  Packs FOLDER/game.json into a game data file (default FOLDER/game.ios).\n"
    "  --source     store code as source text (default); the runner compiles it\n"
    "  --compiled   compile code with the runner's compiler (CODE, VARI, FUNC, STRG)\n"
    "  --no-check   source mode: store code without compiling it first\n"
    "  --no-debug   write no .vxdebug file\n"
    "  --werror     warnings fail the packing (status 1, nothing written)\n"
    "  -o OUTPUT    the game data file to write, not a folder (folders are made);\n"
    "               FOLDER/options.ini is copied beside it\n"
    "  --manifest-doc  print the manifest's keys and event names as Markdown\n";

// SIGINT, SIGTERM or SIGHUP while the outputs are written: the temporary
// files go, then the signal ends the packer as it would have.
void OnStopSignal(int signal)
{
    twpack::Pack_RemoveTemporaries();
    // Resetting to the default action before raising means the re-raised signal ends the process
    // instead of coming back into this handler, so the exit looks like an ordinary death by that
    // signal.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void RemoveTemporariesOnStop()
{
    struct sigaction action = {};
    // No flags are set and the mask is empty, so nothing is blocked while the handler runs.
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old = {};
        // A signal the caller ignores stays ignored.
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    // A file past the size limit fails its write (and the packing) instead
    // of ending the packer with its temporary files left.
    std::signal(SIGXFSZ, SIG_IGN);
}

// Returns the process status: 0 after a pack, help or the manifest doc; 2 for a usage mistake; 1
// when packing or writing fails, or when --werror meets warnings.
int Pack(int argc, char** argv)
{
    // The engine compiles the game here; its own lines are not the packer's.
    Console_SetShown(ConsoleLevel::Engine, false);
    twpack::PackSettings settings;
    bool werror = false;
    std::string folder, output;
    // Arguments are read left to right, and --manifest-doc or --help returns at once, even if
    // later arguments are invalid. Only the first non-dash argument becomes the folder, so a
    // second one is reported as unknown. A trailing "-o" with no value also falls through to the
    // unknown-argument error.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--source") settings.mode = twpack::CodeMode::Source;
        else if (a == "--compiled") settings.mode = twpack::CodeMode::Compiled;
        else if (a == "--no-check") settings.check = false;
        else if (a == "--no-debug") settings.debugSymbols = false;
        else if (a == "--werror") werror = true;
        else if (a == "-o" && i + 1 < argc) output = argv[++i];
        else if (a == "--manifest-doc") {
            std::fputs(twpack::Pack_ManifestDoc().c_str(), stdout);
            return 0;
        }
        else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!a.empty() && a[0] != '-' && folder.empty()) folder = a;
        else {
            std::fprintf(stderr, "tarnwick-pack: unknown argument %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (folder.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st;
    // An output ending in '/' or naming an existing directory is refused. For example, "-o build/"
    // is rejected with the suggestion "-o build/game.ios".
    if (!output.empty() && (output.back() == '/' || (stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))) {
        std::string file = output + (output.back() == '/' ? "" : "/") + "game.ios";
        std::fprintf(stderr, "tarnwick-pack: -o names the game file, not a folder: %s (-o %s, say)\n",
                     output.c_str(), file.c_str());
        return 2;
    }
    if (output.empty()) output = twpack::Pack_JoinPath(folder, "game.ios");

    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    // On failure, every collected error is printed, then a count, and nothing is written.
    if (!twpack::PackFolder(folder, settings, &out, &errors)) {
        for (const twpack::Diagnostic& d : errors) std::fprintf(stderr, "%s\n", d.Text().c_str());
        std::fprintf(stderr, "tarnwick-pack: %zu error%s\n", errors.size(), errors.size() == 1 ? "" : "s");
        return 1;
    }
    // Warnings are always shown, and with --werror the return comes before WriteOutput, so no file
    // is touched.
    if (!out.warnings.empty()) {
        for (const twpack::Diagnostic& d : out.warnings) std::fprintf(stderr, "%s\n", d.Text().c_str());
        std::fprintf(stderr, "tarnwick-pack: %zu warning%s%s\n", out.warnings.size(),
                     out.warnings.size() == 1 ? "" : "s", werror ? " (--werror: nothing written)" : "");
        if (werror) return 1;
    }
    std::string error;
    twpack::WriteReport report;
    // Handlers are installed only here, right before WriteOutput, the step the temporary-file
    // cleanup covers.
    RemoveTemporariesOnStop();
    if (!twpack::WriteOutput(out, output, &error, &report)) {
        // An error tied to an entry is printed as a diagnostic line followed by the same count
        // line that PackFolder errors get; other errors carry the packer prefix.
        if (report.errorAtEntry) std::fprintf(stderr, "%s\ntarnwick-pack: 1 error\n", error.c_str());
        else std::fprintf(stderr, "tarnwick-pack: %s\n", error.c_str());
        return 1;
    }
    std::string debug = report.debugPath.empty() ? "" : ", debug symbols in " + report.debugPath;
    // A debug file removed from an earlier pack replaces the debug-symbols note, so the summary
    // names the removed file.
    if (!report.removedDebugPath.empty()) debug = ", no debug symbols (" + report.removedDebugPath + " of an earlier pack removed)";
    // The byte count is cast to unsigned long long to match %llu whatever type gameBytes has.
    std::printf("tarnwick-pack: wrote %s (%llu bytes): %s, %s%s\n", output.c_str(),
                (unsigned long long)report.gameBytes, out.contents.c_str(),
                settings.mode == twpack::CodeMode::Compiled ? "compiled code" : "code as source text", debug.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // An EngineExit thrown anywhere under Pack ends the packer with the status it carries instead
    // of escaping main.
    try {
        return Pack(argc, argv);
    } catch (const EngineExit& e) {
        return e.status;
    }
}
