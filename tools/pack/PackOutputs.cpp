// Writing a pack's outputs: the game file, its debug symbols and the files
// beside it, into the game file's folder and the folders beneath it only.
// Every output is checked before any is written, and all are written to
// temporary files before any is moved into place; a move that fails midway
// leaves those moved before it in place. docs/PACKER.md, "Files read and
// written".
#include "pack/PackOutputs.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Base/InputFile.h"
#include "Base/RegularFile.h"
#include "Game/GameFile.h"
#include "Game/GameFile_Beside.h"
#include "pack/PackFiles.h"
#include "pack/PackWriter.h"

namespace twpack {

namespace {

// ---- Where an output may go --------------------------------------------------------------

// An output: what it is (for messages), where it goes, the file it copies.
struct Output {
    std::string what;    // "the included file data/a.txt"
    std::string name;    // relative to the game file's folder
    std::string path;    // as messages name it; "" while only the name is known (packing)
    std::string source;  // the file it copies, "" when the packer made it
    SourcePlace place;   // the manifest's entry, if any
};

// What stands at an output's place; the first that applies refuses it.
struct PlaceFacts {
    std::string reserved;       // the packer's own name the place is ("the manifest")
    std::string otherOutput;    // another output there ("the game file")
    std::string input;          // a file the game is made from there (not the output's own source)
    std::string cannotWrite;    // why nothing can be put there ("it is a folder")
    const IncludedFolder* includedFolder = nullptr;  // the folder included_files names that it lies in
    std::string unrecordedFile;  // a file of the game folder there that no pack wrote
};

// Why o may not go to its place, at the manifest entry it stands at (an
// empty message when it may): the one rule and wording of the refusals,
// when packing (by name) and when writing (by path).
Diagnostic OutputRefusal(const Output& o, const PlaceFacts& at)
{
    const std::string as = o.path.empty() ? "beside the game as \"" + o.name + "\"" : "as " + o.path;
    const std::string written = o.what + " would be written " + as;
    if (!at.reserved.empty()) return {o.place, written + ", the name of " + at.reserved};
    if (!at.otherOutput.empty()) return {o.place, written + ", as " + at.otherOutput + " is"};
    if (!at.input.empty()) return {o.place, written + ", over " + at.input + ", a file the game is made from"};
    if (!at.cannotWrite.empty()) return {o.place, "cannot write " + o.what + " " + as + ": " + at.cannotWrite};
    if (at.includedFolder != nullptr)
        return {at.includedFolder->place,
                written + ", inside the folder " + at.includedFolder->path +
                    " that included_files names, and the next pack would include it: write the game elsewhere (-o)"};
    if (!at.unrecordedFile.empty())
        return {o.place, o.what + " would be written beside the game as \"" + o.name + "\", over " +
                             at.unrecordedFile + ", a file of the game folder that no earlier pack wrote"};
    return {o.place, ""};
}

// What the packer itself writes beside the game under name ("the
// manifest", ...), or "" when a file the manifest names may take it.
std::string ReservedFor(const std::string& name)
{
    if (name == "game.json") return "the manifest";
    if (name == "game.ios") return "the game file";
    if (name == "game.vxdebug") return "the debug symbols";
    if (name == "options.ini") return "the options";
    if (name == "extensions" || name.rfind("extensions/", 0) == 0) return "the extension libraries";
    const std::string group = "audiogroup", dat = ".dat";
    if (name.size() > group.size() + dat.size() && name.rfind(group, 0) == 0 &&
        name.compare(name.size() - dat.size(), dat.size(), dat) == 0 &&
        std::all_of(name.begin() + (long)group.size(), name.end() - (long)dat.size(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        return "an audio group's file";
    return "";
}

}  // namespace

bool Pack_CheckBundles(const std::string& folder, const PackOutput& out, std::vector<Diagnostic>* errors)
{
    size_t before = errors->size();
    std::map<std::string, std::string> inputs;  // normalized: as read
    for (const std::string& input : out.inputs) inputs.emplace(Pack_NormalPath(input), input);
    std::map<std::string, const BundledFile*> names;
    for (const BundledFile& f : out.files) {
        PlaceFacts at;
        auto [named, fresh] = names.emplace(f.name, &f);
        if (!fresh) at.otherOutput = named->second->what;
        if (f.role == BundleRole::Asset) at.reserved = ReservedFor(f.name);
        std::string target = Pack_NormalPath(Pack_JoinPath(folder, f.name));
        auto input = inputs.find(target);
        if (input != inputs.end() && (f.source.empty() || Pack_NormalPath(f.source) != target))
            at.input = input->second;
        Diagnostic refused = OutputRefusal(Output{f.what, f.name, "", f.source, f.place}, at);
        if (!refused.message.empty()) errors->push_back(refused);
    }
    return errors->size() == before;
}

namespace {

using FileId = std::pair<dev_t, ino_t>;

FileId IdOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

// The names of a plain relative name ("a/b": no empty name, "." or ".."),
// or false.
bool PlainNames(const std::string& name, std::vector<std::string>* names)
{
    names->clear();
    for (size_t at = 0; at <= name.size();) {
        size_t end = name.find('/', at);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        names->push_back(std::move(part));
        at = end + 1;
    }
    return true;
}

bool PlainName(const std::string& name)
{
    std::vector<std::string> names;
    return PlainNames(name, &names);
}

// ---- What a pack made, removed again unless it succeeds ----------------------------------

// SIGINT, SIGTERM and SIGHUP held off (this thread) while it lives: nothing
// is made without being registered, and the moves into place are not cut in
// two.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

// A temporary file or a folder a pack made: at the path name beneath the
// folder dirFd. Its fields are set before it is linked, for a signal
// handler to read.
struct MadeNode {
    int dirFd;
    std::string name;
    bool folder;
    std::atomic<bool> live{true};  // false once it is in place or removed
    MadeNode* next = nullptr;
};

// The folder above the last name of path beneath the folder dirFd, opened
// name by name without following a link (-1 when one is no folder any
// more); *last points at the last name. Async-signal-safe.
int OpenAbove(int dirFd, const char* path, const char** last)
{
    int at = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    const char* name = path;
    for (const char* slash; at >= 0 && (slash = std::strchr(name, '/')) != nullptr; name = slash + 1) {
        char part[NAME_MAX + 1];
        size_t length = (size_t)(slash - name);
        int next = -1;
        if (length > 0 && length <= NAME_MAX) {
            std::memcpy(part, name, length);
            part[length] = '\0';
            next = openat(at, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        close(at);
        at = next;
    }
    *last = name;
    return at;
}

// Removes n: a file; a folder only when it is empty and no other pack holds
// its lock, as another pack may be about to write into it (locked: the
// folder this pack holds the lock of, which it may remove). Links are not
// followed: what was changed into one stays. A name in the folder dirFd
// itself (every temporary file's) takes no descriptor to remove a file, and
// nothing takes more than two. Async-signal-safe.
void RemoveMade(const MadeNode& n, bool haveLock, const FileId& locked)
{
    const char* last = n.name.c_str();
    const bool inFolder = std::strchr(last, '/') == nullptr;
    int above = inFolder ? n.dirFd : OpenAbove(n.dirFd, n.name.c_str(), &last);
    if (above == -1) return;
    if (!n.folder) {
        unlinkat(above, last, 0);
    } else {
        int fd = openat(above, last, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        // On a file system without locks nobody holds one.
        if (fd >= 0 && fstat(fd, &st) == 0 &&
            ((haveLock && IdOf(st) == locked) || flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK))
            unlinkat(above, last, AT_REMOVEDIR);
        if (fd >= 0) close(fd);
    }
    if (!inFolder) close(above);
}

class Made;
std::atomic<Made*> g_Made{nullptr};  // every set alive, newest first

// The descriptors RemoveMade holds at once at most.
constexpr int kRemovalDescriptors = 2;

// The temporary files of one WriteOutput and the folders it made, newest
// first: removed when it ends without keeping them, and by
// Pack_RemoveTemporaries on a signal (files before the folders they lie in).
// Each set frees only its own nodes. It keeps descriptors of its own for
// the removal, given up only to remove: a pack that ran out of open files
// still removes what it made.
class Made {
public:
    Made()
    {
        SignalsHeld held;
        for (std::atomic<int>& spare : spare_) spare = open("/", O_PATH | O_CLOEXEC);
        next_.store(g_Made.load());
        g_Made.store(this);
    }
    ~Made()
    {
        SignalsHeld held;
        Remove();
        std::atomic<Made*>* link = &g_Made;
        while (link->load() != this) link = &link->load()->next_;
        link->store(next_.load());
        while (head_ != nullptr) {
            MadeNode* next = head_->next;
            delete head_;
            head_ = next;
        }
    }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;

    // Registers name beneath the folder dirFd (which stays open while this
    // lives); call with the signals held, right after making it.
    MadeNode* Add(int dirFd, const std::string& name, bool isFolder)
    {
        auto* node = new MadeNode{dirFd, name, isFolder};
        node->next = head_;
        head_ = node;
        return node;
    }

    // The folder whose lock this pack holds; call with the signals held.
    void Locked(const struct stat& st)
    {
        locked_ = IdOf(st);
        haveLock_ = true;
    }

    // Removes n now, when it is still live; call with the signals held.
    void RemoveNow(MadeNode* n)
    {
        if (n->live.exchange(false)) RemoveMade(*n, haveLock_, locked_);
    }

    // Removes what is still live: async-signal-safe.
    void Remove()
    {
        for (std::atomic<int>& spare : spare_)
            if (int fd = spare.exchange(-1); fd >= 0) close(fd);
        for (MadeNode* n = head_; n != nullptr; n = n->next)
            if (n->live.exchange(false)) RemoveMade(*n, haveLock_, locked_);
    }

    // The outputs are in place: the folders made stay.
    void Keep()
    {
        for (MadeNode* n = head_; n != nullptr; n = n->next) n->live = false;
    }

    Made* Next() const { return next_.load(); }

private:
    MadeNode* head_ = nullptr;
    std::atomic<Made*> next_{nullptr};
    std::atomic<bool> haveLock_{false};
    FileId locked_{};
    std::atomic<int> spare_[kRemovalDescriptors];
};

// ---- The record of what packs wrote --------------------------------------------------------

// The record of the files a pack wrote beside the game file
// (Game/GameFile_Beside.h), which a later pack into the same place may
// replace. Its game file is read whole at most this large (its length word
// is 32 bits).
constexpr uint64_t kMaxGameFileBytes = 0xFFFFFFFFull + 8;
constexpr size_t kChunkHeaderBytes = 8;

// data with the record of names after its chunks (data as it is when there
// is nothing to record or it is not a container).
std::vector<uint8_t> WithRecord(const std::vector<uint8_t>& data, const std::set<std::string>& names)
{
    if (names.empty() || data.size() < kChunkHeaderBytes || std::memcmp(data.data(), "FORM", 4) != 0) return data;
    FileWriter file;
    file.Bytes() = data;
    char tag[5];
    ChunkTag_Text(TAG_DAFL, tag);
    file.BeginChunk(tag);
    file.U32((uint32_t)names.size());
    for (const std::string& name : names) {
        file.U32((uint32_t)name.size());
        file.Bytes(name.data(), name.size());
    }
    file.EndChunk();
    file.EndFile();
    return std::move(file.Bytes());
}

// The names the record of the game file name in the folder dirFd lists.
// None when there is no regular file there (a link is not followed), it is
// no well-formed container, or its record is damaged: then no file counts
// as the packer's.
std::set<std::string> ReadRecord(int dirFd, const std::string& name)
{
    InputFileResult opened;
    int fd = InputFile_OpenAt(dirFd, name.c_str(), O_NOFOLLOW, kMaxGameFileBytes, &opened);
    if (fd < 0) return {};
    std::vector<uint8_t> payload;
    std::vector<std::string> listed;
    bool found = BesideRecord_Find(fd, opened.size, &payload);
    close(fd);
    if (!found || !BesideRecord_Parse(payload, &listed)) return {};
    std::set<std::string> names(listed.begin(), listed.end());
    return names;
}

// ---- Places on the disk ------------------------------------------------------------------

// The folder of path, without the '/'s that end it ("" for a bare name, "/"
// at the top): always shorter than path.
std::string FolderOfPath(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    size_t end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

// The last name of path.
std::string LastName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The nearest folder of path that exists when it is something else than a
// folder (the outputs' folders cannot be made), or "".
std::string FileInTheWay(const std::string& path)
{
    for (std::string at = FolderOfPath(path); !at.empty() && at != "/"; at = FolderOfPath(at)) {
        struct stat st;
        if (stat(at.c_str(), &st) != 0) continue;
        return S_ISDIR(st.st_mode) ? "" : at;
    }
    return "";
}

// Whether the resolved place at lies in the resolved folder.
bool PlaceInside(const std::string& at, const std::string& folder)
{
    if (folder == "/") return at.size() > 1 && at[0] == '/';
    return at.size() > folder.size() && at.compare(0, folder.size(), folder) == 0 && at[folder.size()] == '/';
}

// Why an entry (lst, and st when a link names something) cannot be
// replaced by an output ("" when it can: a regular file, or a link to one
// or to nothing).
std::string NotReplaceable(const struct stat& lst, const struct stat* st)
{
    if (S_ISREG(lst.st_mode)) return "";
    if (S_ISDIR(lst.st_mode)) return "it is a folder";
    if (!S_ISLNK(lst.st_mode)) return "it is not a regular file";
    if (st == nullptr || S_ISREG(st->st_mode)) return "";
    return S_ISDIR(st->st_mode) ? "it is a link to a folder" : "it is a link to something that is not a regular file";
}

// The longest name and path the system takes.
constexpr size_t kMaxNameBytes = NAME_MAX;
constexpr size_t kMaxPathBytes = PATH_MAX - 1;

// Why path cannot name a file on this system ("" when it can).
std::string NameTooLong(const std::string& path)
{
    if (path.size() > kMaxPathBytes)
        return "the path is " + std::to_string(path.size()) + " bytes long, longer than the " +
               std::to_string(kMaxPathBytes) + " a path may have";
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (end - at > kMaxNameBytes)
            return "the name \"" + path.substr(at, end - at) + "\" is " + std::to_string(end - at) +
                   " bytes long, longer than the " + std::to_string(kMaxNameBytes) + " a name may have";
        at = end + 1;
    }
    return "";
}

// A fresh temporary file name: short, so that it fits wherever the final
// name fits.
std::string TemporaryName()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != (ssize_t)sizeof random) {
        static std::atomic<unsigned> counter{0};
        unsigned mix = (unsigned)getpid() * 2654435761u + counter.fetch_add(1) * 40503u;
        for (unsigned char& c : random) c = (unsigned char)(mix >>= 3);
    }
    std::string name = ".twpk-";
    for (unsigned char c : random) name += kLetters[c % (sizeof kLetters - 1)];
    return name;
}

// The test hook: waits between writing the temporary files and renaming
// them, a number of seconds, or until a file appears at the path given (ten
// minutes at most).
void TestWritePause()
{
    const char* pause = std::getenv(kTestWritePauseVariable);
    if (pause == nullptr) return;
    char* end = nullptr;
    long seconds = std::strtol(pause, &end, 10);
    bool path = end == pause || *end != '\0';
    std::fprintf(stderr, "the packer waits %s%s%s before renaming its outputs into place (%s)\n", path ? "for " : "",
                 pause, path ? "" : " s", kTestWritePauseVariable);
    std::fflush(stderr);
    if (!path) {
        for (int left = (int)seconds; left > 0;) left = (int)sleep((unsigned)left);
        return;
    }
    struct stat st;
    for (int waited = 0; waited < 60000 && stat(pause, &st) != 0; ++waited) usleep(10000);
}

// ---- Reaching the outputs' folders ---------------------------------------------------------

// The folders beneath the game file's folder, reached by the names the
// outputs give them ("" the game file's folder, else a plain relative
// name). The folders of the last name reached stay open, to be reached
// again at once, and no others: a pack holds as many descriptors as its
// outputs lie deep, however many folders they lie in.
class FolderWalk {
public:
    explicit FolderWalk(std::shared_ptr<DiskTree> tree) : tree_(std::move(tree)) {}

    // The walk to the folder name names, one name at a time; made: missing
    // folders are made, and made is told of each.
    DiskWalk Reach(const std::string& name, const DiskTree::Made* made = nullptr)
    {
        DiskWalk w;
        w.end = WalkEnd::Folder;
        w.folder = tree_->Root();
        std::vector<std::string> names;
        if (name.empty()) return w;
        if (!PlainNames(name, &names)) {
            w.end = WalkEnd::Outside;
            w.place = name;
            return w;
        }
        size_t kept = 0;
        while (kept < open_.size() && kept < names.size() && open_[kept].first == names[kept]) ++kept;
        open_.erase(open_.begin() + (ptrdiff_t)kept, open_.end());
        if (kept > 0) w.folder = open_.back().second;
        for (size_t k = kept; k < names.size(); ++k) {
            w = tree_->Walk(w.folder, names[k], false, made);
            if (w.end != WalkEnd::Folder) {
                if (w.end == WalkEnd::Missing)
                    for (size_t rest = k + 1; rest < names.size(); ++rest) w.place = Pack_JoinPath(w.place, names[rest]);
                return w;
            }
            open_.emplace_back(names[k], w.folder);
        }
        w.place = w.folder->Path();
        return w;
    }

    // The walk to the folder name names, every name opened again: nothing
    // kept from an earlier walk is used.
    DiskWalk ReachAgain(const std::string& name)
    {
        open_.clear();
        return Reach(name);
    }

private:
    std::shared_ptr<DiskTree> tree_;
    // The last name reached, a name at a time, each with its folder.
    std::vector<std::pair<std::string, std::shared_ptr<DiskFolder>>> open_;
};

// ---- Writing -------------------------------------------------------------------------------

// One output being written.
struct Target : Output {
    const std::vector<uint8_t>* bytes = nullptr;
    bool own = false;        // the game file or its debug symbols: the packer's own names
    bool there = false;      // the file is its own source: left as it is
    std::string leaf;        // the last name of name
    std::string key;         // its place beneath the game file's folder, links resolved
    FileId folderId{};       // the folder its temporary file is written into
    MadeNode* temp = nullptr;
};

// How often the game file's folder is made and opened again when it went
// before its lock was taken (a pack that gave up removes the folders it
// made).
constexpr int kMaxFolderAttempts = 40;

// WriteOutput's phases, in order: the targets; the game file's folder,
// made, opened and locked; the facts the checks read; the checks of each
// target (nothing is written until all pass); the record; the temporary
// files; the moves into place; the stale debug symbols.
class OutputWriter {
public:
    OutputWriter(const PackOutput& out, const std::string& path, std::string* error, WriteReport* report)
        : out_(out), path_(path), error_(error), report_(report)
    {
    }

    bool Write()
    {
        if (!MakeTargets() || !OpenFolder() || !LoadFacts() || !CheckTargets()) return false;
        MakeRecord();
        if (!WriteTemporaries()) return false;
        TestWritePause();
        if (!MoveIntoPlace()) return false;
        RemoveStaleDebug();
        if (!out_.debugSymbols.empty()) report_->debugPath = debugPath_;
        report_->gameBytes = game_.size();
        return true;
    }

private:
    bool Fail(const Diagnostic& refused);
    bool SystemFailure(const Target& t, const std::string& as, const DiskWalk& w);
    Target Own(const std::string& path, const std::vector<uint8_t>* bytes, const char* what) const;
    bool MakeTargets();
    int MakeFolders();
    bool OpenFolder();
    bool LoadFacts();
    bool CheckTargets();
    bool CheckTarget(Target& t, std::map<std::string, const Target*>* keys, std::map<FileId, const Target*>* files);
    std::string WalkRefusal(const DiskWalk& w) const;
    const IncludedFolder* IncludedFolderOf(const Target& t) const;
    bool HoldsBytes(const Target& t, int folderFd) const;
    bool Look(const std::string& name, struct stat* lst, struct stat* st);
    void MakeRecord();
    int MoveToWait(Target& t, int toFd);
    bool PutToWait(Target& t, const std::shared_ptr<DiskFolder>& folder);
    bool WriteTemporary(Target& t);
    bool WriteTemporaries();
    bool MoveIntoPlace(Target& t, bool* replaced);
    bool MoveIntoPlace();
    void RemoveStaleDebug();

    const PackOutput& out_;
    const std::string path_;
    std::string* error_;
    WriteReport* report_;
    std::string folder_, base_;  // the game file's folder, and as a prefix of names
    std::string debugPath_, debugName_;  // the debug symbols' path, and name in the folder
    std::vector<Target> targets_;        // the game file first
    std::vector<uint8_t> game_;          // the game file with its record
    std::shared_ptr<DiskTree> tree_;
    std::unique_ptr<FolderWalk> folders_;
    // Folders held open while the pack runs: those the game file's missing
    // folders were made from.
    std::vector<std::shared_ptr<DiskFolder>> held_;
    // Where temporary files wait: the game file's folder, then one folder
    // for each other file system mounted beneath it that outputs lie on.
    std::vector<std::shared_ptr<DiskFolder>> waits_;
    Made made_;  // after tree_, held_ and waits_: removed while the folders are still open
    std::map<FileId, std::string> inputs_;  // the files the game was read from
    std::set<std::string> recorded_;        // what the record of the game file there lists
    std::string gameFolder_;                // resolved
    std::vector<std::pair<std::string, const IncludedFolder*>> included_;  // resolved
};

// The refusal as the error, with its entry's place when it has one.
bool OutputWriter::Fail(const Diagnostic& refused)
{
    *error_ = refused.message;
    if (!refused.place.file.empty()) {
        *error_ = refused.Text();
        report_->errorAtEntry = true;
    }
    return false;
}

// The system failed on the way to t's folder (as: how t is named): the
// packer's own error, not the entry's.
bool OutputWriter::SystemFailure(const Target& t, const std::string& as, const DiskWalk& w)
{
    *error_ = "cannot write " + t.what + " " + as + ": cannot " + (w.making ? "make" : "open") + " the folder " +
              Pack_JoinPath(folder_, w.place) + ": " + Pack_SystemErrorText(w.error);
    return false;
}

Target OutputWriter::Own(const std::string& path, const std::vector<uint8_t>* bytes, const char* what) const
{
    Target t;
    t.what = what;
    t.name = LastName(path);
    t.path = path;
    t.bytes = bytes;
    t.own = true;
    return t;
}

bool OutputWriter::MakeTargets()
{
    const std::string leaf = LastName(path_);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        *error_ = "cannot write the game file as \"" + path_ + "\": it names a folder, not a file";
        return false;
    }
    folder_ = FolderOfPath(path_);
    base_ = folder_.empty() ? "" : folder_ == "/" ? folder_ : folder_ + "/";
    debugPath_ = GameFile_DebugSymbolsPath(path_);
    debugName_ = LastName(debugPath_);
    targets_.push_back(Own(path_, &game_, "the game file"));
    for (const BundledFile& f : out_.files) {
        Target t;
        static_cast<Output&>(t) = Output{f.what, f.name, base_ + f.name, f.source, f.place};
        t.bytes = &f.bytes;
        if (!PlainName(f.name)) {
            PlaceFacts at;
            at.cannotWrite = "it names no file beneath the game file's folder";
            return Fail(OutputRefusal(t, at));
        }
        targets_.push_back(std::move(t));
    }
    if (!out_.debugSymbols.empty()) targets_.push_back(Own(debugPath_, &out_.debugSymbols, "the debug symbols"));
    for (Target& t : targets_) t.leaf = LastName(t.name);
    return true;
}

// Makes the missing folders of the game file's folder (the path the caller
// gave, links followed): 0, or the system's error with the message. They
// are made one name at a time from the nearest folder that exists, which is
// held open: each is registered by its names beneath it, so that what the
// pack made is removed without following a link put in its way.
int OutputWriter::MakeFolders()
{
    std::vector<std::string> missing;
    std::string start = folder_;
    for (; !start.empty() && start != "." && start != "/"; start = FolderOfPath(start)) {
        struct stat st;
        if (stat(start.c_str(), &st) == 0) break;
        missing.push_back(start);
    }
    if (missing.empty()) return 0;
    if (start.empty()) start = ".";
    const int startFd = open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (startFd >= 0) held_.push_back(std::make_shared<DiskFolder>(startFd, nullptr, ""));
    int at = startFd < 0 ? -1 : fcntl(startFd, F_DUPFD_CLOEXEC, 0);
    if (at < 0) {
        int error = errno;
        *error_ = "cannot open the folder " + start + ": " + Pack_SystemErrorText(error);
        return error;
    }
    std::string relative;  // beneath start
    int error = 0;
    for (auto it = missing.rbegin(); error == 0 && it != missing.rend(); ++it) {
        const std::string name = LastName(*it);
        relative = Pack_JoinPath(relative, name);
        SignalsHeld held;
        if (mkdirat(at, name.c_str(), 0777) == 0) made_.Add(startFd, relative, true);
        else if (errno != EEXIST) error = errno;
        int next = error != 0 ? -1 : openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (error == 0 && next < 0) error = errno;
        close(at);
        at = next;
        if (error != 0) *error_ = "cannot make the folder " + *it + ": " + Pack_SystemErrorText(error);
    }
    if (at >= 0) close(at);
    return error;
}

// The game file's folder is made, opened and locked first: what is checked
// below stays so until the outputs are in place, and every output goes
// beneath it through what was opened. A folder that another pack removed
// before the lock was taken (it had made it and gave up) is made again.
bool OutputWriter::OpenFolder()
{
    if (std::string blocked = FileInTheWay(path_); !blocked.empty()) {
        *error_ = "cannot write the game file as " + path_ + ": " + blocked + " is not a folder";
        return false;
    }
    Pack_RoomForOpenFolders();
    const std::string at = folder_.empty() ? "." : folder_;
    for (int attempt = 1; attempt <= kMaxFolderAttempts; ++attempt) {
        const bool again = attempt < kMaxFolderAttempts;
        if (int error = MakeFolders(); error == ENOENT && again) continue;
        else if (error != 0) return false;
        std::string why;
        tree_ = DiskTree::Open(at, &why);
        struct stat st;
        if (tree_ == nullptr) {
            if (again && stat(at.c_str(), &st) != 0 && errno == ENOENT) continue;
            *error_ = "cannot open the folder " + at + ": " + why;
            return false;
        }
        // The lock goes with the descriptor. A file system without locks is
        // written unlocked.
        int locked = 0;
        while ((locked = flock(tree_->Root()->fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0 && errno == EWOULDBLOCK) {
            *error_ = "another pack is writing into " + at + ": nothing was written (pack again when it is done)";
            return false;
        }
        if (fstat(tree_->Root()->fd, &st) != 0) {
            *error_ = "cannot open the folder " + at + ": " + Pack_SystemErrorText(errno);
            return false;
        }
        if (st.st_nlink == 0) continue;  // removed meanwhile
        {
            SignalsHeld held;
            if (locked == 0) made_.Locked(st);
        }
        folders_ = std::make_unique<FolderWalk>(tree_);
        waits_ = {tree_->Root()};
        return true;
    }
    *error_ = "cannot open the folder " + at + ": it was removed each time it was made";
    return false;
}

// What the checks read: the files the game was read from, the record of
// the game file there, and where the game folder and its included folders
// are.
bool OutputWriter::LoadFacts()
{
    for (const std::string& input : out_.inputs) {
        struct stat st;
        if (stat(input.c_str(), &st) == 0) inputs_.emplace(IdOf(st), input);
    }
    recorded_ = ReadRecord(tree_->Root()->fd, targets_[0].leaf);
    std::string why;
    struct stat st;
    if (!out_.folder.empty() && !Pack_FolderRealPath(out_.folder, &gameFolder_, &why)) {
        gameFolder_.clear();
        if (stat(out_.folder.c_str(), &st) == 0 || errno != ENOENT) {
            *error_ = "cannot open the game folder " + out_.folder + ": " + why;
            return false;
        }
    }
    for (const IncludedFolder& f : out_.includedFolders) {
        std::string real;
        if (Pack_FolderRealPath(f.path, &real, &why)) included_.emplace_back(real, &f);
    }
    return true;
}

// Everything is checked before anything is written (OutputRefusal).
bool OutputWriter::CheckTargets()
{
    std::map<std::string, const Target*> keys;
    std::map<FileId, const Target*> files;
    for (Target& t : targets_)
        if (!CheckTarget(t, &keys, &files)) return false;
    return true;
}

// What the walk to an output's folder came to, as a refusal ("" when the
// folder is there or can be made).
std::string OutputWriter::WalkRefusal(const DiskWalk& w) const
{
    const std::string at = Pack_JoinPath(folder_, w.place);
    switch (w.end) {
    case WalkEnd::Folder:
    case WalkEnd::Missing: return "";
    case WalkEnd::Outside:
        return "the link " + Pack_JoinPath(folder_, w.link.empty() ? w.place : w.link) +
               " on its way leads out of the folder " + (folder_.empty() ? "." : folder_);
    case WalkEnd::File:
    case WalkEnd::NotFolder:
    case WalkEnd::NotFile: return at + " is not a folder";
    case WalkEnd::LinkLoop: return at + " is a loop of links";
    case WalkEnd::Failed: break;
    }
    return at + ": " + Pack_SystemErrorText(w.error);
}

bool OutputWriter::CheckTarget(Target& t, std::map<std::string, const Target*>* keys,
                               std::map<FileId, const Target*>* files)
{
    PlaceFacts at;
    DiskWalk w = folders_->Reach(FolderOfPath(t.name));
    if (w.end == WalkEnd::Failed) return SystemFailure(t, "as " + t.path, w);
    at.cannotWrite = NameTooLong(t.path);
    if (at.cannotWrite.empty()) at.cannotWrite = WalkRefusal(w);
    const int folderFd = w.end == WalkEnd::Folder ? w.folder->fd : -1;
    t.key = Pack_JoinPath(w.place, t.leaf);
    struct stat lst, st;
    bool exists = folderFd >= 0 && fstatat(folderFd, t.leaf.c_str(), &lst, AT_SYMLINK_NOFOLLOW) == 0;
    bool named = exists && fstatat(folderFd, t.leaf.c_str(), &st, 0) == 0;
    if (exists && at.cannotWrite.empty()) at.cannotWrite = NotReplaceable(lst, named ? &st : nullptr);
    auto [same, fresh] = keys->emplace(t.key, &t);
    if (!fresh) at.otherOutput = same->second->what;
    if (fresh && named) {
        auto [file, first] = files->emplace(IdOf(st), &t);
        if (!first) at.otherOutput = file->second->what;
    }
    auto input = named ? inputs_.find(IdOf(st)) : inputs_.end();
    struct stat source;
    if (input != inputs_.end() && !t.source.empty() && stat(t.source.c_str(), &source) == 0 &&
        IdOf(source) == IdOf(st))
        t.there = true;
    else if (input != inputs_.end())
        at.input = input->second;
    if (!t.there) at.includedFolder = IncludedFolderOf(t);
    bool ours = t.own || t.there || gameFolder_.empty() || recorded_.count(t.name) != 0 || !exists;
    if (!ours && PlaceInside(Pack_JoinPath(tree_->RealPath(), t.key), gameFolder_) && !HoldsBytes(t, folderFd))
        at.unrecordedFile = t.path;
    Diagnostic refused = OutputRefusal(t, at);
    return refused.message.empty() || Fail(refused);
}

// The folder included_files names that t would be written inside (the
// next pack would include it), or null.
const IncludedFolder* OutputWriter::IncludedFolderOf(const Target& t) const
{
    const std::string at = Pack_JoinPath(tree_->RealPath(), t.key);
    for (const auto& [real, f] : included_)
        if (PlaceInside(at, real)) return f;
    return nullptr;
}

// Whether the regular file at t's place in the folder folderFd (not a
// link) holds exactly its bytes.
bool OutputWriter::HoldsBytes(const Target& t, int folderFd) const
{
    InputFileResult opened;
    int fd = InputFile_OpenAt(folderFd, t.leaf.c_str(), O_NOFOLLOW, t.bytes->size(), &opened);
    if (fd < 0) return false;
    std::vector<uint8_t> held;
    bool read = InputFile_ReadOpened(fd, t.bytes->size(), &held, &opened);
    close(fd);
    return read && held == *t.bytes;
}

// What is at name beneath the game file's folder, reached as outputs are:
// false when nothing is (or the way there leads out).
bool OutputWriter::Look(const std::string& name, struct stat* lst, struct stat* st)
{
    DiskWalk w = folders_->Reach(FolderOfPath(name));
    if (w.end != WalkEnd::Folder) return false;
    const std::string leaf = LastName(name);
    if (fstatat(w.folder->fd, leaf.c_str(), lst, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (fstatat(w.folder->fd, leaf.c_str(), st, 0) != 0) *st = *lst;
    return true;
}

// The record: what is written now, and what earlier packs wrote that is
// still there (a file that has become one of the game's own is not the
// packer's any more; the debug symbols are written now or go).
void OutputWriter::MakeRecord()
{
    std::set<std::string> record;
    for (size_t k = 1; k < targets_.size(); ++k)
        if (!targets_[k].there) record.insert(targets_[k].name);
    for (const std::string& name : recorded_) {
        if (record.count(name) != 0 || name == debugName_) continue;
        struct stat lst, st;
        if (Look(name, &lst, &st) && inputs_.count(IdOf(st)) == 0) record.insert(name);
    }
    game_ = WithRecord(out_.data, record);
}

// The temporary file from in the folder fromFd moved to the name to in the
// folder toFd, never over another file: 0, or the system's error (EEXIST:
// the name is taken; EXDEV: another file system is mounted between the two
// folders), the file left where it was.
int MoveTemporary(int fromFd, const std::string& from, int toFd, const std::string& to)
{
    if (renameat2(fromFd, from.c_str(), toFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A file system without that rename: a name that is free now is taken
    // by nobody else, as temporary names are drawn at random.
    struct stat st;
    if (fstatat(toFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return renameat(fromFd, from.c_str(), toFd, to.c_str()) == 0 ? 0 : errno;
}

// t's temporary file moved from its folder into the folder toFd, under a
// new name: 0, or the system's error (EXDEV: the two lie on different
// mounts). Call with the signals held.
int OutputWriter::MoveToWait(Target& t, int toFd)
{
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        MadeNode* moved = made_.Add(toFd, TemporaryName(), false);
        error = MoveTemporary(t.temp->dirFd, t.temp->name, toFd, moved->name);
        if (error != 0) {
            moved->live = false;
            continue;
        }
        t.temp->live = false;
        t.temp = moved;
    }
    return error;
}

// t's temporary file, written in the folder at the end of the way, moved
// into a folder where temporary files wait: the game file's folder, or
// beneath another file system mounted on the way (a file cannot be moved
// across) the highest folder on the way that takes it, opened once for the
// files of that file system. As a last resort the file's own folder is one.
// Call with the signals held. False with the error, the file removed.
bool OutputWriter::PutToWait(Target& t, const std::shared_ptr<DiskFolder>& folder)
{
    for (const auto& wait : waits_)
        if (MoveToWait(t, wait->fd) == 0) return true;
    std::vector<const DiskFolder*> way;  // from the folder up, the game file's folder not
    for (const DiskFolder* at = folder.get(); at->parent != nullptr; at = at->parent.get()) way.push_back(at);
    int error = EXDEV;
    for (auto at = way.rbegin(); at != way.rend(); ++at) {
        int fd = fcntl((*at)->fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            error = errno;
            break;
        }
        auto wait = std::make_shared<DiskFolder>(fd, nullptr, "");
        if ((error = MoveToWait(t, fd)) == 0) {
            waits_.push_back(std::move(wait));
            return true;
        }
    }
    made_.RemoveNow(t.temp);
    *error_ = "cannot write " + t.what + " (" + t.path + "): " + Pack_SystemErrorText(error);
    return false;
}

// t's bytes in a new temporary file in its folder (made, with the folders
// on its way, when missing), then moved into a folder where temporary
// files wait (PutToWait), which the pack holds open until it ends: every
// temporary file lies where the pack can remove it, whatever becomes of
// the folders beneath meanwhile. False with the error.
bool OutputWriter::WriteTemporary(Target& t)
{
    const std::string target = t.what + " (" + t.path + ")";
    const int root = tree_->Root()->fd;
    DiskWalk w;
    {
        SignalsHeld held;
        DiskTree::Made made = [&](const std::shared_ptr<DiskFolder>& parent, const std::string& name) {
            made_.Add(root, Pack_JoinPath(parent->Path(), name), true);
        };
        w = folders_->Reach(FolderOfPath(t.name), &made);
    }
    if (w.end == WalkEnd::Failed) return SystemFailure(t, "(" + t.path + ")", w);
    struct stat st;
    if (w.end != WalkEnd::Folder) {
        PlaceFacts at;
        at.cannotWrite = WalkRefusal(w);
        return Fail(OutputRefusal(t, at));
    }
    if (fstat(w.folder->fd, &st) != 0) {
        *error_ = "cannot write " + target + ": " + Pack_SystemErrorText(errno);
        return false;
    }
    t.folderId = IdOf(st);
    // Registered beneath the folder w holds open, and removed through it
    // here when the writing fails.
    const int folderFd = w.folder->fd;
    RegularFileOpen opened;
    {
        SignalsHeld held;
        for (int attempt = 0; attempt < 100 && !opened.Ok() && (attempt == 0 || opened.error == EEXIST); ++attempt) {
            std::string name = TemporaryName();
            opened = RegularFile_Open(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
            if (opened.Ok()) t.temp = made_.Add(folderFd, name, false);
        }
    }
    if (!opened.Ok()) {
        *error_ = "cannot write " + target + ": " + Pack_SystemErrorText(opened.error != 0 ? opened.error : EEXIST);
        return false;
    }
    int failure = RegularFile_WriteAll(opened.fd, t.bytes->data(), t.bytes->size()) ? 0 : errno;
    if (close(opened.fd) != 0 && failure == 0) failure = errno;
    SignalsHeld held;
    if (failure != 0) {
        made_.RemoveNow(t.temp);
        *error_ = "cannot write " + target + ": " + Pack_SystemErrorText(failure);
        return false;
    }
    if (folderFd == root) return true;
    return PutToWait(t, w.folder);
}

bool OutputWriter::WriteTemporaries()
{
    for (Target& t : targets_)
        if (!t.there && !WriteTemporary(t)) return false;
    return true;
}

// t's temporary file renamed into place, through its folder reached again
// by name from the game file's folder and found to be the one written into.
bool OutputWriter::MoveIntoPlace(Target& t, bool* replaced)
{
    if (t.there) return true;
    const std::string folder = FolderOfPath(t.name);
    DiskWalk w = folders_->ReachAgain(folder);
    struct stat st;
    std::string why;
    if (w.end == WalkEnd::Failed)
        why = "cannot open the folder " + Pack_JoinPath(folder_, w.place) + ": " + Pack_SystemErrorText(w.error);
    else if (w.end != WalkEnd::Folder || fstat(w.folder->fd, &st) != 0 || IdOf(st) != t.folderId)
        why = "its folder " + Pack_JoinPath(folder_, folder) + " changed while the pack wrote into it";
    else if (renameat(t.temp->dirFd, t.temp->name.c_str(), w.folder->fd, t.leaf.c_str()) != 0)
        why = Pack_SystemErrorText(errno);
    if (!why.empty()) {
        *error_ = "cannot put " + t.what + " in place as " + t.path + ": " + why +
                  (*replaced ? " (the files before it were replaced)" : "");
        return false;
    }
    t.temp->live = false;
    *replaced = true;
    return true;
}

// The temporary files renamed into place: the other targets, then the game
// file (until it is in place the old one stands). Signals wait until this
// is done. A rename that fails midway leaves the outputs moved before it in
// place (the message says so).
bool OutputWriter::MoveIntoPlace()
{
    SignalsHeld held;
    bool replaced = false;
    for (size_t k = 1; k < targets_.size(); ++k)
        if (!MoveIntoPlace(targets_[k], &replaced)) return false;
    if (!MoveIntoPlace(targets_[0], &replaced)) return false;
    made_.Keep();
    return true;
}

// Without debug symbols now, those an earlier pack wrote (the record named
// them) go once the new game file is in place, as they would not match it;
// never a file the game is made from or an output of this pack.
void OutputWriter::RemoveStaleDebug()
{
    if (!out_.debugSymbols.empty() || recorded_.count(debugName_) == 0) return;
    for (const Target& t : targets_)
        if (t.key == debugName_ || t.name == debugName_) return;
    struct stat lst, st;
    if (!Look(debugName_, &lst, &st) || inputs_.count(IdOf(lst)) != 0 || inputs_.count(IdOf(st)) != 0 ||
        !NotReplaceable(lst, &st).empty())
        return;
    if (unlinkat(tree_->Root()->fd, debugName_.c_str(), 0) == 0 || errno == ENOENT)
        report_->removedDebugPath = debugPath_;
}

}  // namespace

void Pack_RemoveTemporaries()
{
    for (Made* set = g_Made.load(); set != nullptr; set = set->Next()) set->Remove();
}

bool WriteOutput(const PackOutput& out, const std::string& path, std::string* error, WriteReport* report)
{
    WriteReport ignored;
    if (report == nullptr) report = &ignored;
    *report = WriteReport{};
    OutputWriter writer(out, path, error, report);
    return writer.Write();
}

}  // namespace twpack
