// The sound server as OpenAL's search for the default device meets it.
// OpenAL tries the server's backend first: it loads the server's client
// library and the libraries it brings (some fifteen) and asks for a server,
// which costs a start about 7 M instructions and 190 page faults where no
// server runs. When no server could answer the search leaves that backend
// out; it ends on the same device, saying the same lines, as when the
// server's library looks and finds nothing, since that looking says nothing.
#pragma once

#include <functional>
#include <string>

// What the decision reads: the environment (a getenv) and the files of the
// system, each fixed path of which is read under root ("" in use; a test's
// folder), and the running program's folder.
struct HostSoundPlaces {
    const char* (*env)(const char* name) = nullptr;
    std::string root;
    std::string programFolder;
    std::string userName;
};

// The places of this process.
HostSoundPlaces HostSoundPlaces_OfProcess();

// True when the search may leave the sound server's backend out: nothing
// names a server (the environment, an X display, the client's settings), no
// server's socket is where a client looks, no server could be started for
// the client, and neither the environment nor OpenAL's settings choose the
// backends or ask for OpenAL's own log.
bool HostSoundServer_MaySkip(const HostSoundPlaces& places);

// Runs search, the default device's search, with OpenAL told to leave the
// sound server's backend out when HostSoundServer_MaySkip holds for this
// process; the environment is as it was afterwards. OpenAL reads what it is
// told at its first search of the process, and only then. It sets a variable
// of the process's environment for the time of the search: only where no
// other thread runs.
void HostSoundServer_Search(const std::function<void()>& search);
