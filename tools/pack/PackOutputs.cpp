// Writing a pack's outputs: the game file, its debug symbols and the files
// beside it, into the game file's folder and the folders beneath it only,
// all of them or none. docs/PACKER.md, "Files read and written".
#include "pack/PackOutputs.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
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
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "Base/InputFile.h"
#include "Base/RegularFile.h"
#include "Game/GameFile.h"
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

// A temporary file or a folder a pack made: name in the folder dirFd. Its
// fields are set before it is linked, for a signal handler to read.
struct MadeNode {
    int dirFd;
    std::string name;
    bool folder;
    std::atomic<bool> live{true};  // false once it is in place or removed
    MadeNode* next = nullptr;
};

class Made;
std::atomic<Made*> g_Made{nullptr};  // every set alive, newest first

// The temporary files of one WriteOutput and the folders it made, newest
// first: removed when it ends without keeping them, and by
// Pack_RemoveTemporaries on a signal (files before the folders they lie in,
// folders only when empty). Each set frees only its own nodes.
class Made {
public:
    Made()
    {
        SignalsHeld held;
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

    // Registers name in the folder dirFd, which stays open while this
    // lives (folder holds it, when given); call with the signals held,
    // right after making it.
    MadeNode* Add(int dirFd, const std::string& name, bool isFolder, std::shared_ptr<DiskFolder> folder = nullptr)
    {
        if (folder != nullptr && (folders_.empty() || folders_.back() != folder)) folders_.push_back(std::move(folder));
        auto* node = new MadeNode{dirFd, name, isFolder};
        node->next = head_;
        head_ = node;
        return node;
    }

    // Removes what is still live: async-signal-safe.
    void Remove()
    {
        for (MadeNode* n = head_; n != nullptr; n = n->next)
            if (n->live.exchange(false)) unlinkat(n->dirFd, n->name.c_str(), n->folder ? AT_REMOVEDIR : 0);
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
    std::vector<std::shared_ptr<DiskFolder>> folders_;
};


// ---- The record of what packs wrote --------------------------------------------------------

// The record: a chunk at the end of the game file listing the files the
// packer wrote beside it (names relative to its folder, sorted), which a
// later pack into the same place may replace. Payload: u32 count, then per
// name u32 length and its bytes; zero bytes to a multiple of 4. The runner
// passes over the chunk.
constexpr char kRecordTag[] = "DAFL";
constexpr uint64_t kMaxRecordBytes = kMaxTextFileBytes;
constexpr uint32_t kMaxRecordName = 4096;
// The largest game file whose record is read (its length word is 32 bits).
constexpr uint64_t kMaxGameFileBytes = 0xFFFFFFFFull + 8;
// The most chunks looked through for the record. A game file the packer
// wrote holds a few dozen; a file of more records nothing, so whatever the
// file at the game file's place holds, reading it costs little.
constexpr int kMaxRecordChunks = 1024;
constexpr size_t kChunkHeaderBytes = 8;

// A name a record may hold: a relative path inside the game file's folder.
bool RecordName(const std::string& name)
{
    return !name.empty() && name.size() <= kMaxRecordName && name.find('\0') == std::string::npos &&
           name[0] != '/' && Pack_NormalPath(name) == name && name != ".." && name.rfind("../", 0) != 0;
}

// data with the record of names after its chunks (data as it is when there
// is nothing to record or it is not a container).
std::vector<uint8_t> WithRecord(const std::vector<uint8_t>& data, const std::set<std::string>& names)
{
    if (names.empty() || data.size() < kChunkHeaderBytes || std::memcmp(data.data(), "FORM", 4) != 0) return data;
    FileWriter file;
    file.Bytes() = data;
    file.BeginChunk(kRecordTag);
    file.U32((uint32_t)names.size());
    for (const std::string& name : names) {
        file.U32((uint32_t)name.size());
        file.Bytes(name.data(), name.size());
    }
    file.EndChunk();
    file.EndFile();
    return std::move(file.Bytes());
}

// The record's payload in the container of fd (size bytes); false when it
// is no well-formed container, has no record among its first chunks, or
// the record is too large.
bool FindRecord(int fd, uint64_t size, std::vector<uint8_t>* payload)
{
    uint8_t head[kChunkHeaderBytes];
    if (size < sizeof head || !RegularFile_ReadAt(fd, 0, head, sizeof head) || std::memcmp(head, "FORM", 4) != 0 ||
        Read_U32(head + 4) != size - sizeof head)
        return false;
    uint64_t at = sizeof head;
    for (int chunk = 0; chunk < kMaxRecordChunks && size - at >= sizeof head; ++chunk) {
        if (!RegularFile_ReadAt(fd, at, head, sizeof head)) return false;
        uint64_t length = Read_U32(head + 4);
        if (length > size - at - sizeof head) return false;
        if (std::memcmp(head, kRecordTag, 4) == 0) {
            if (length > kMaxRecordBytes) return false;
            payload->resize(length);
            return RegularFile_ReadAt(fd, at + sizeof head, payload->data(), payload->size());
        }
        at += sizeof head + length;
    }
    return false;
}

// The names a record's payload lists; false when it is damaged.
bool ParseRecord(const std::vector<uint8_t>& payload, std::set<std::string>* names)
{
    if (payload.size() < 4) return false;
    uint64_t count = Read_U32(payload.data()), at = 4;
    for (uint64_t i = 0; i < count; ++i) {
        if (payload.size() - at < 4) return false;
        uint64_t length = Read_U32(payload.data() + at);
        at += 4;
        if (length > payload.size() - at) return false;
        std::string name((const char*)payload.data() + at, (size_t)length);
        at += length;
        if (!RecordName(name)) return false;
        names->insert(name);
    }
    return payload.size() - at < 4;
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
    std::set<std::string> names;
    bool found = FindRecord(fd, opened.size, &payload);
    close(fd);
    if (!found || !ParseRecord(payload, &names)) return {};
    return names;
}

// ---- Places on the disk ------------------------------------------------------------------

using FileId = std::pair<dev_t, ino_t>;

FileId IdOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

// The folder of path ("" for a bare name).
std::string FolderOfPath(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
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

// path with its links, "." and ".." resolved; "" when it names nothing.
std::string RealPath(const std::string& path)
{
    std::error_code ec;
    std::string real = std::filesystem::canonical(path, ec).string();
    return ec ? "" : real;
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

// The descriptors kept for other uses while the outputs' folders are open.
constexpr rlim_t kSpareDescriptors = 64;

// Every output's folder stays open until the outputs are in place: the
// soft limit on open files is raised, up to the hard one, when they need
// more than it allows.
void RoomForFolders(size_t folders)
{
    struct rlimit limit;
    rlim_t wanted = (rlim_t)folders + kSpareDescriptors;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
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

// ---- Writing -------------------------------------------------------------------------------

// One output being written.
struct Target : Output {
    const std::vector<uint8_t>* bytes = nullptr;
    bool own = false;    // the game file or its debug symbols: the packer's own names
    bool there = false;  // the file is its own source: left as it is
    std::string leaf;    // the last name of name
    std::string key;     // its place beneath the game file's folder, links resolved
    std::shared_ptr<DiskFolder> folder;  // its folder, once opened
    MadeNode* temp = nullptr;
};

// WriteOutput's phases, in order: the targets; the game file's folder,
// made, opened and locked; the checks of each target (nothing is written
// until all pass); the record; the temporary files; the moves into place.
class OutputWriter {
public:
    OutputWriter(const PackOutput& out, const std::string& path, std::string* error, WriteReport* report)
        : out_(out), path_(path), error_(error), report_(report)
    {
    }

    bool Write()
    {
        if (!MakeTargets() || !OpenFolder() || !CheckTargets()) return false;
        MakeRecord();
        if (!WriteTemporaries()) return false;
        TestWritePause();
        if (!MoveIntoPlace()) return false;
        if (!out_.debugSymbols.empty()) report_->debugPath = debugPath_;
        report_->gameBytes = game_.size();
        return true;
    }

private:
    bool Fail(const Diagnostic& refused);
    Target Own(const std::string& at, const std::vector<uint8_t>* bytes, const char* what) const;
    bool MakeTargets();
    bool MakeFolders();
    bool OpenFolder();
    bool CheckTargets();
    bool CheckTarget(Target& t, std::map<std::string, const Target*>* keys, std::map<FileId, const Target*>* files);
    DiskWalk Reach(const std::string& relative, const DiskTree::Made* made = nullptr);
    std::string WalkRefusal(const DiskWalk& w) const;
    const IncludedFolder* IncludedFolderOf(const Target& t) const;
    bool HoldsBytes(const Target& t) const;
    bool Look(const std::string& name, struct stat* lst, struct stat* st);
    bool StaleDebugGoes();
    void MakeRecord();
    bool WriteTemporary(Target& t);
    bool WriteTemporaries();
    bool MoveIntoPlace();

    const PackOutput& out_;
    const std::string path_;
    std::string* error_;
    WriteReport* report_;
    std::string folder_, base_;  // the game file's folder, and as a prefix of names
    std::string debugPath_, debugName_;  // the debug symbols' path, and name in the folder
    std::vector<Target> targets_;        // the game file first
    std::vector<uint8_t> game_;          // the game file with its record
    std::shared_ptr<DiskTree> tree_;
    // The folders reached beneath the game file's folder ("" itself), by
    // their names as the outputs give them: each opened once.
    std::map<std::string, std::shared_ptr<DiskFolder>> reached_;
    Made made_;
    std::map<FileId, std::string> inputs_;  // the files the game was read from
    std::set<std::string> recorded_;        // what the record of the game file there lists
    std::string gameFolder_;                // resolved
    std::vector<std::pair<std::string, const IncludedFolder*>> included_;  // resolved
    bool removeDebug_ = false;              // the debug symbols of an earlier pack go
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

Target OutputWriter::Own(const std::string& at, const std::vector<uint8_t>* bytes, const char* what) const
{
    Target t;
    t.what = what;
    t.name = at.substr(base_.size());
    t.path = at;
    t.bytes = bytes;
    t.own = true;
    return t;
}

bool OutputWriter::MakeTargets()
{
    if (path_.empty() || path_.back() == '/') {
        *error_ = "cannot write the game file as \"" + path_ + "\": it names a folder, not a file";
        return false;
    }
    folder_ = FolderOfPath(path_);
    base_ = folder_.empty() ? "" : folder_.back() == '/' ? folder_ : folder_ + "/";
    debugPath_ = GameFile_DebugSymbolsPath(path_);
    debugName_ = LastName(debugPath_);
    targets_.push_back(Own(path_, &game_, "the game file"));
    for (const BundledFile& f : out_.files) {
        Target t;
        static_cast<Output&>(t) = Output{f.what, f.name, base_ + f.name, f.source, f.place};
        t.bytes = &f.bytes;
        targets_.push_back(std::move(t));
    }
    if (!out_.debugSymbols.empty()) targets_.push_back(Own(debugPath_, &out_.debugSymbols, "the debug symbols"));
    for (Target& t : targets_) t.leaf = LastName(t.name);
    return true;
}

// Makes the missing folders of the game file's folder (the path the caller
// gave, links followed); false with the error.
bool OutputWriter::MakeFolders()
{
    std::vector<std::string> missing;
    for (std::string at = folder_; !at.empty() && at != "." && at != "/";) {
        struct stat st;
        if (stat(at.c_str(), &st) == 0) break;
        missing.push_back(at);
        at = FolderOfPath(at);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        SignalsHeld held;
        if (mkdir(it->c_str(), 0777) == 0) made_.Add(AT_FDCWD, *it, true);
        else if (errno != EEXIST) {
            *error_ = "cannot make the folder " + *it + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// The game file's folder is made, opened and locked first: what is checked
// below stays so until the outputs are in place, and every output goes
// beneath it through what was opened.
bool OutputWriter::OpenFolder()
{
    if (std::string blocked = FileInTheWay(path_); !blocked.empty()) {
        *error_ = "cannot write the game file as " + path_ + ": " + blocked + " is not a folder";
        return false;
    }
    if (!MakeFolders()) return false;
    const std::string at = folder_.empty() ? "." : folder_;
    std::string why;
    tree_ = DiskTree::Open(at, &why);
    if (tree_ == nullptr) {
        *error_ = "cannot open the folder " + at + ": " + why;
        return false;
    }
    reached_.emplace("", tree_->Root());
    // The lock goes with the descriptor. A file system without locks is
    // written unlocked.
    while (flock(tree_->Root()->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return true;
        *error_ = "another pack is writing into " + at + ": nothing was written (pack again when it is done)";
        return false;
    }
    return true;
}

// Everything is checked before anything is written (OutputRefusal).
bool OutputWriter::CheckTargets()
{
    for (const std::string& input : out_.inputs) {
        struct stat st;
        if (stat(input.c_str(), &st) == 0) inputs_.emplace(IdOf(st), input);
    }
    recorded_ = ReadRecord(tree_->Root()->fd, targets_[0].leaf);
    gameFolder_ = out_.folder.empty() ? "" : RealPath(out_.folder);
    for (const IncludedFolder& f : out_.includedFolders)
        if (std::string real = RealPath(f.path); !real.empty()) included_.emplace_back(real, &f);
    std::set<std::string> folders;
    for (const Target& t : targets_)
        for (std::string f = FolderOfPath(t.name); !f.empty() && folders.insert(f).second;) f = FolderOfPath(f);
    RoomForFolders(folders.size());
    std::map<std::string, const Target*> keys;
    std::map<FileId, const Target*> files;
    for (Target& t : targets_)
        if (!CheckTarget(t, &keys, &files)) return false;
    return true;
}

// The walk to the folder relative of the outputs' names: from the folder
// above it, reached (and kept) the same way, or, when that is not there,
// from the game file's folder, for the walk to say where it stops.
DiskWalk OutputWriter::Reach(const std::string& relative, const DiskTree::Made* made)
{
    if (auto it = reached_.find(relative); it != reached_.end()) {
        DiskWalk w;
        w.end = WalkEnd::Folder;
        w.folder = it->second;
        w.place = it->second->Path();
        return w;
    }
    DiskWalk above = Reach(FolderOfPath(relative), made);
    DiskWalk w = above.end == WalkEnd::Folder ? tree_->Walk(above.folder, LastName(relative), false, made)
                                              : tree_->Walk(tree_->Root(), relative, false, made);
    if (w.end == WalkEnd::Folder) reached_.emplace(relative, w.folder);
    return w;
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
    return at + ": " + std::strerror(w.error);
}

bool OutputWriter::CheckTarget(Target& t, std::map<std::string, const Target*>* keys,
                               std::map<FileId, const Target*>* files)
{
    PlaceFacts at;
    DiskWalk w = Reach(FolderOfPath(t.name));
    at.cannotWrite = NameTooLong(t.path);
    if (at.cannotWrite.empty()) at.cannotWrite = WalkRefusal(w);
    if (w.end == WalkEnd::Folder) t.folder = w.folder;
    t.key = Pack_JoinPath(w.place, t.leaf);
    struct stat lst, st;
    bool exists = t.folder != nullptr && fstatat(t.folder->fd, t.leaf.c_str(), &lst, AT_SYMLINK_NOFOLLOW) == 0;
    bool named = exists && fstatat(t.folder->fd, t.leaf.c_str(), &st, 0) == 0;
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
    if (!ours && PlaceInside(Pack_JoinPath(tree_->RealPath(), t.key), gameFolder_) && !HoldsBytes(t))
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

// Whether the regular file at t's place (not a link) holds exactly its
// bytes.
bool OutputWriter::HoldsBytes(const Target& t) const
{
    InputFileResult opened;
    int fd = InputFile_OpenAt(t.folder->fd, t.leaf.c_str(), O_NOFOLLOW, t.bytes->size(), &opened);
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
    DiskWalk w = Reach(FolderOfPath(name));
    if (w.end != WalkEnd::Folder) return false;
    const std::string leaf = LastName(name);
    if (fstatat(w.folder->fd, leaf.c_str(), lst, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (fstatat(w.folder->fd, leaf.c_str(), st, 0) != 0) *st = *lst;
    return true;
}

// Without debug symbols now, those an earlier pack wrote (the record names
// them) go, as they would not match the new game file; never a file the
// game is made from or an output of this pack.
bool OutputWriter::StaleDebugGoes()
{
    if (!out_.debugSymbols.empty() || recorded_.count(debugName_) == 0) return false;
    for (const Target& t : targets_)
        if (t.key == debugName_ || t.name == debugName_) return false;
    struct stat lst, st;
    if (!Look(debugName_, &lst, &st) || inputs_.count(IdOf(lst)) != 0 || inputs_.count(IdOf(st)) != 0) return false;
    return NotReplaceable(lst, &st).empty();
}

// The record: what is written now, and what earlier packs wrote that is
// still there (a file that has become one of the game's own is not the
// packer's any more).
void OutputWriter::MakeRecord()
{
    std::set<std::string> record;
    for (const Target& t : targets_)
        if (&t != &targets_[0] && !t.there) record.insert(t.name);
    removeDebug_ = StaleDebugGoes();
    for (const std::string& name : recorded_) {
        if (record.count(name) != 0 || name == debugName_ || !RecordName(name)) continue;
        struct stat lst, st;
        if (Look(name, &lst, &st) && inputs_.count(IdOf(st)) == 0) record.insert(name);
    }
    game_ = WithRecord(out_.data, record);
}

// t's bytes in a new temporary file in its folder (made, with the folders
// on its way, when missing); false with the error.
bool OutputWriter::WriteTemporary(Target& t)
{
    const std::string target = t.what + " (" + t.path + ")";
    if (t.folder == nullptr) {
        SignalsHeld held;
        DiskTree::Made made = [&](const std::shared_ptr<DiskFolder>& parent, const std::string& name) {
            made_.Add(parent->fd, name, true, parent);
        };
        DiskWalk w = Reach(FolderOfPath(t.name), &made);
        if (w.end != WalkEnd::Folder) {
            PlaceFacts at;
            at.cannotWrite = WalkRefusal(w);
            return Fail(OutputRefusal(t, at));
        }
        t.folder = w.folder;
    }
    RegularFileOpen opened;
    {
        SignalsHeld held;
        for (int attempt = 0; attempt < 100 && !opened.Ok() && (attempt == 0 || opened.error == EEXIST); ++attempt) {
            std::string name = TemporaryName();
            opened = RegularFile_Open(t.folder->fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
            if (opened.Ok()) t.temp = made_.Add(t.folder->fd, name, false, t.folder);
        }
    }
    if (!opened.Ok()) {
        *error_ = "cannot write " + target + ": " + std::strerror(opened.error != 0 ? opened.error : EEXIST);
        return false;
    }
    int failure = RegularFile_WriteAll(opened.fd, t.bytes->data(), t.bytes->size()) ? 0 : errno;
    if (close(opened.fd) != 0 && failure == 0) failure = errno;
    if (failure == 0) return true;
    *error_ = "cannot write " + target + ": " + std::strerror(failure);
    return false;
}

bool OutputWriter::WriteTemporaries()
{
    for (Target& t : targets_)
        if (!t.there && !WriteTemporary(t)) return false;
    return true;
}

// The temporary files renamed into place, the game file last (until it is
// in place the old one stands), then the stale debug symbols removed.
// Signals wait until this is done. A rename that fails midway leaves the
// outputs moved before it in place (the message says so).
bool OutputWriter::MoveIntoPlace()
{
    SignalsHeld held;
    bool replaced = false;
    for (size_t k = 1; k <= targets_.size(); ++k) {
        Target& t = targets_[k % targets_.size()];
        if (t.there) continue;
        if (renameat(t.folder->fd, t.temp->name.c_str(), t.folder->fd, t.leaf.c_str()) != 0) {
            *error_ = "cannot put " + t.what + " in place as " + t.path + ": " + std::strerror(errno) +
                      (replaced ? " (the files before it were replaced)" : "");
            return false;
        }
        t.temp->live = false;
        replaced = true;
    }
    if (removeDebug_ && (unlinkat(tree_->Root()->fd, debugName_.c_str(), 0) == 0 || errno == ENOENT))
        report_->removedDebugPath = debugPath_;
    made_.Keep();
    return true;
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
