// Packing: resolve and check a Game, prepare its code, run the chunk
// writers.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "Base/InputFile.h"
#include "Game/GameFile.h"
#include "pack/ManifestKeys.h"
#include "pack/PackCode.h"
#include "pack/PackWriter.h"

namespace twpack {

namespace {

void Error(std::vector<Diagnostic>* errors, const SourcePlace& place, const std::string& message)
{
    errors->push_back(Diagnostic{place, message});
}

}  // namespace

bool Pack_SoundIsStreamed(const Sound& sound)
{
    return sound.format == SoundFormat::Ogg && sound.kind > 0 && sound.kind <= kOggModeStream;
}

std::string Pack_SoundFileName(const Sound& sound)
{
    size_t slash = sound.file.find_last_of("/\\");
    std::string name = slash == std::string::npos ? sound.file : sound.file.substr(slash + 1);
    bool streamed = Pack_SoundIsStreamed(sound);
    if (sound.format == SoundFormat::Mp3 || streamed)
        for (char& c : name) c = (char)std::tolower((unsigned char)c);
    if (streamed)
        for (char& c : name)
            if (c == ' ') c = '_';
    return name;
}

namespace {

// Where each byte of a code's text stands in its file, as runs of bytes that
// follow one another there from their first byte's line and column (a line
// feed starts the next line at column 1, a carriage return takes no column,
// any other byte one). A code file is one run; inline text in the manifest
// starts a run after each escape.
struct PlaceRun {
    uint32_t offset, line, column;
};

std::vector<PlaceRun> PlaceRuns(const Code& code)
{
    if (!code.inlineText) return {PlaceRun{0, (uint32_t)std::max(code.place.line, 1), 1}};
    std::vector<PlaceRun> runs;
    uint32_t line = 0, column = 0;
    for (size_t i = 0; i < code.text.size() && i < code.columns.size(); ++i) {
        uint32_t at = (uint32_t)code.place.line, atColumn = (uint32_t)code.columns[i];
        if (runs.empty() || at != line || atColumn != column) {
            runs.push_back(PlaceRun{(uint32_t)i, at, atColumn});
            line = at;
            column = atColumn;
        }
        if (code.text[i] == '\n') {
            ++line;
            column = 1;
        } else if (code.text[i] != '\r') {
            ++column;
        }
    }
    return runs;
}

// The debug-symbol file: DBGI (per code entry the offset of its line table:
// a count and that many words), SCPT (per code entry the offset of a word
// holding the offset of its source text), an empty INST, and SRCF, the
// source places of every piece of code (docs/PACKER.md).
std::vector<uint8_t> WriteDebugSymbols(const Game& game, const CodePlan& plan)
{
    FileWriter out;
    out.BeginFile();
    size_t n = plan.entries.size();
    out.BeginChunk("DBGI");
    out.U32((uint32_t)n);
    uint32_t table = out.Reserve((int)n);
    for (size_t i = 0; i < n; ++i) {
        const CodeEntry& e = plan.entries[i];
        if (e.lineTable.empty()) continue;
        out.Patch32(table + 4 * (uint32_t)i, out.Here());
        out.U32((uint32_t)e.lineTable.size());
        for (uint32_t w : e.lineTable) out.U32(w);
    }
    out.EndChunk();
    out.BeginChunk("SCPT");
    out.U32((uint32_t)n);
    table = out.Reserve((int)n);
    for (size_t i = 0; i < n; ++i) {
        const CodeEntry& e = plan.entries[i];
        out.Patch32(table + 4 * (uint32_t)i, out.Here());
        out.U32(out.Here() + 4);
        out.Bytes(e.source.data(), e.source.size());
        out.U8(0);
        out.Align4();
    }
    out.EndChunk();
    out.BeginChunk("INST");
    out.U32(0);
    out.EndChunk();

    out.BeginChunk("SRCF");
    std::vector<std::pair<std::string, const Code*>> pieces;
    Pack_ForEachCode(game, [&](const Code& code, const std::string& name) {
        if (code.present && !code.assembly) pieces.emplace_back(name, &code);
    });
    out.U32((uint32_t)pieces.size());
    table = out.Reserve((int)pieces.size());
    auto text = [&](const std::string& t) {
        out.Bytes(t.data(), t.size());
        out.U8(0);
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto& [name, code] = pieces[i];
        std::vector<PlaceRun> runs = PlaceRuns(*code);
        uint32_t record = out.Here();
        out.Patch32(table + 4 * (uint32_t)i, record);
        uint32_t texts = record + 12 + 12 * (uint32_t)runs.size();
        out.U32(texts);
        out.U32(texts + (uint32_t)name.size() + 1);
        out.U32((uint32_t)runs.size());
        for (const PlaceRun& r : runs) {
            out.U32(r.offset);
            out.U32(r.line);
            out.U32(r.column);
        }
        text(name);
        text(code->file);
        out.Align4();
    }
    out.EndChunk();
    out.EndFile();
    return out.Bytes();
}

// ---- Packing -----------------------------------------------------------------------------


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

// The files beside the game: each name once, no name the packer writes
// itself taken by a file the manifest names, and none where a file of the
// game lies when the game file is written into the game's folder (the
// default), but the file itself.
bool CheckBundles(const std::string& folder, const PackOutput& out, std::vector<Diagnostic>* errors)
{
    size_t before = errors->size();
    std::map<std::string, std::string> inputs;  // normalized: as read
    for (const std::string& input : out.inputs) inputs.emplace(Pack_NormalPath(input), input);
    std::map<std::string, const BundledFile*> names;
    for (const BundledFile& f : out.files) {
        std::string written = f.what + " would be written beside the game as \"" + f.name + "\"";
        auto [it, fresh] = names.emplace(f.name, &f);
        if (!fresh) {
            Error(errors, f.place, written + ", as " + it->second->what + " is");
            continue;
        }
        std::string reserved = f.role == BundleRole::Asset ? ReservedFor(f.name) : "";
        if (!reserved.empty()) {
            Error(errors, f.place, written + ", the name of " + reserved);
            continue;
        }
        std::string target = Pack_NormalPath(Pack_JoinPath(folder, f.name));
        auto input = inputs.find(target);
        if (input != inputs.end() && (f.source.empty() || Pack_NormalPath(f.source) != target))
            Error(errors, f.place, written + ", over " + input->second + ", a file of the game");
    }
    return errors->size() == before;
}

bool PackGameWith(Game game, const PackSettings& settings, PackOutput* out, std::vector<Diagnostic>* errors)
{
    // Vector sprites take the indexes after the others.
    for (Sprite& s : game.vectorSprites) {
        s.vector = true;
        game.sprites.push_back(std::move(s));
    }
    game.vectorSprites.clear();
    FileWriter writer;
    CodePlan plan;
    PackContext ctx(game, settings, writer, plan);
    out->warnings.clear();
    // The code is checked even when names do not resolve, so one pass shows
    // every error.
    bool resolved = Pack_Resolve(&game, &ctx, errors);
    if (!Pack_PrepareCode(game, settings, &ctx, errors, &out->warnings) || !resolved) return false;
    Pack_WarnAboutExtensionFunctions(game, &out->warnings);
    if (!Pack_PrepareFonts(&game, &ctx, errors)) return false;
    if (!Pack_PrepareSprites(&game, &ctx, errors)) return false;
    if (!Pack_PrepareTextures(game, &ctx, errors)) return false;

    writer.BeginFile();
    for (const ChunkWriter& w : Pack_ChunkWriters()) {
        if (!w.present(ctx)) continue;
        writer.BeginChunk(w.tag);
        w.write(ctx);
        writer.EndChunk();
    }
    for (const auto& [at, entry] : ctx.entryRefs) writer.Patch32(at, ctx.entryOffsets[(size_t)entry]);
    writer.ResolveTexts();
    writer.EndFile();
    out->data = writer.Bytes();
    out->chunks = writer.Chunks();
    out->debugSymbols.clear();
    out->contents = Pack_Contents(game);
    if (settings.debugSymbols) out->debugSymbols = WriteDebugSymbols(game, plan);
    out->files.clear();
    out->includedFolders = game.includedFolders;
    std::set<std::string> written;
    // The game is done with: the bytes of the files beside it move there.
    for (Sound& s : game.sounds)
        if ((s.format == SoundFormat::Mp3 || Pack_SoundIsStreamed(s)) && written.insert(Pack_SoundFileName(s)).second)
            out->files.push_back(BundledFile{Pack_SoundFileName(s), std::move(s.bytes), BundleRole::Asset,
                                             "the file of sound " + s.name, s.source, s.place});
    for (size_t g = 1; g < game.audioGroups.size(); ++g)
        out->files.push_back(BundledFile{"audiogroup" + std::to_string(g) + ".dat", Pack_AudioGroupFile(game, (int)g),
                                         BundleRole::AudioGroup, "the file of audio group " + game.audioGroups[g], "",
                                         game.audioGroupsPlace});
    for (IncludedFile& f : game.includedFiles)
        out->files.push_back(BundledFile{f.name, std::move(f.bytes), BundleRole::Asset, "the included file " + f.source,
                                         f.source, f.place});
    return true;
}

bool PackManifestWith(const std::string& json, const PackSettings& settings, PackOutput* out,
                      std::vector<Diagnostic>* errors, const std::string& baseDir, const std::string& manifestName)
{
    Game game;
    if (ReadManifest(json, baseDir, manifestName, &game, errors, settings.files))
        return PackGameWith(std::move(game), settings, out, errors);
    // The manifest has errors: its code (what could be read of it) is still
    // checked, so its errors show in the same pass; names are not resolved
    // again (what the manifest got wrong would only be said twice).
    PackSettings check;
    FileWriter writer;
    CodePlan plan;
    PackContext ctx(game, check, writer, plan);
    std::vector<Diagnostic> warnings;
    Pack_PrepareCode(game, check, &ctx, errors, &warnings);
    return false;
}

// ---- Writing the outputs -----------------------------------------------------------------

// The file's identity on the disk (links followed); false when nothing is
// there.
bool Identity(const std::string& path, std::pair<dev_t, ino_t>* id)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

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
    if (names.empty() || data.size() < 8 || std::memcmp(data.data(), "FORM", 4) != 0) return data;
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

bool ReadAt(int fd, uint64_t at, void* into, size_t n)
{
    for (size_t done = 0; done < n;) {
        ssize_t got = pread(fd, (char*)into + done, n - done, (off_t)(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += (size_t)got;
    }
    return true;
}

// The names the record of the game file at path lists. False, with none,
// when there is no regular file there (a link is not followed), it is no
// well-formed container, or its record is damaged: then no file counts as
// the packer's.
bool ReadRecord(const std::string& path, std::set<std::string>* names)
{
    names->clear();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    InputFileResult opened;
    int fd = InputFile_Open(path.c_str(), kMaxGameFileBytes, &opened);
    if (fd < 0) return false;
    uint64_t size = opened.size;
    uint8_t head[8];
    bool ok = size >= 8 && ReadAt(fd, 0, head, 8) && std::memcmp(head, "FORM", 4) == 0 && Read_U32(head + 4) == size - 8;
    std::vector<uint8_t> payload;
    bool found = false;
    for (uint64_t at = 8; ok && !found && at < size;) {
        ok = size - at >= 8 && ReadAt(fd, at, head, 8);
        if (!ok) break;
        uint64_t length = Read_U32(head + 4);
        ok = length <= size - at - 8;
        if (ok && std::memcmp(head, kRecordTag, 4) == 0) {
            ok = length <= kMaxRecordBytes;
            if (ok) payload.resize(length);
            ok = ok && ReadAt(fd, at + 8, payload.data(), payload.size());
            found = true;
        }
        at += 8 + length;
    }
    close(fd);
    if (!ok || !found || payload.size() < 4) return false;
    std::set<std::string> listed;
    uint64_t count = Read_U32(payload.data()), at = 4;
    for (uint64_t i = 0; i < count; ++i) {
        if (payload.size() - at < 4) return false;
        uint64_t length = Read_U32(payload.data() + at);
        at += 4;
        if (length > payload.size() - at) return false;
        std::string name((const char*)payload.data() + at, (size_t)length);
        at += length;
        if (!RecordName(name)) return false;
        listed.insert(name);
    }
    if (payload.size() - at >= 4) return false;
    *names = std::move(listed);
    return true;
}

// The temporary files being written, for Pack_RemoveTemporaries: a list
// that grows at its head while SIGINT and SIGTERM are blocked; a node is
// dead once its file is renamed or removed.
struct TempNode {
    std::string path;
    std::atomic<bool> live{true};
    TempNode* next = nullptr;
};
std::atomic<TempNode*> g_Temporaries{nullptr};

// SIGINT and SIGTERM held off (this thread) while it lives: a temporary
// file is never made without being registered, and the renames into place
// are not cut in two.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

// The temporary files of one WriteOutput and the folders it made: on
// failure (or when it ends without renaming them) the files are removed and
// the folders it made, when empty again.
class Temporaries {
public:
    ~Temporaries()
    {
        SignalsHeld held;
        Pack_RemoveTemporaries();
        TempNode* n = g_Temporaries.exchange(nullptr);
        while (n != nullptr) {
            TempNode* next = n->next;
            delete n;
            n = next;
        }
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) rmdir(it->c_str());
    }

    // Makes the missing folders of folder; false with the error.
    bool MakeFolders(const std::string& folder, std::string* error)
    {
        std::vector<std::string> missing;
        for (std::string at = folder; !at.empty() && at != "." && at != "/";) {
            struct stat st;
            if (stat(at.c_str(), &st) == 0) break;
            missing.push_back(at);
            size_t slash = at.find_last_of('/');
            at = slash == std::string::npos ? "" : at.substr(0, slash);
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
                *error = "cannot make the folder " + *it + ": " + std::strerror(errno);
                return false;
            }
            made_.push_back(*it);
        }
        return true;
    }

    // A new temporary file in folder holding bytes (mode as a new file's);
    // false with the error, naming what it stands for.
    bool Write(const std::string& folder, const std::vector<uint8_t>& bytes, const std::string& target,
               TempNode** node, std::string* error)
    {
        std::string pattern = (folder.empty() ? std::string(".") : folder) + "/.twpk-XXXXXX";
        int fd = -1;
        {
            SignalsHeld held;
            fd = mkostemp(pattern.data(), O_CLOEXEC);
            if (fd >= 0) {
                *node = new TempNode;
                (*node)->path = pattern;
                (*node)->next = g_Temporaries.load();
                g_Temporaries.store(*node);
            }
        }
        if (fd < 0) {
            *error = "cannot write " + target + ": " + std::strerror(errno);
            return false;
        }
        static const mode_t mask = [] {
            mode_t m = umask(0);
            umask(m);
            return m;
        }();
        int failure = fchmod(fd, 0666 & ~mask) != 0 ? errno : 0;
        for (size_t done = 0; done < bytes.size() && failure == 0;) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) failure = n < 0 ? errno : ENOSPC;
            else done += (size_t)n;
        }
        if (close(fd) != 0 && failure == 0) failure = errno;
        if (failure == 0) return true;
        *error = "cannot write " + target + ": " + std::strerror(failure);
        return false;
    }

    // The outputs are in place: the folders made stay.
    void Keep() { made_.clear(); }

private:
    std::vector<std::string> made_;
};

// The folder of path ("" for a bare name).
std::string FolderOfPath(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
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

// path with the links of its folders resolved as far as they exist (the
// rest as text); its last name is not followed.
std::string ResolvedPlace(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return Pack_NormalPath(path);
    std::filesystem::path folder = std::filesystem::weakly_canonical(p.parent_path(), ec);
    if (ec) folder = p.parent_path().lexically_normal();
    return Pack_NormalPath((folder / p.filename()).string());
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

// Why the entry at path cannot be replaced by an output ("" when it can:
// missing, a regular file, or a link to one or to nothing).
std::string NotReplaceable(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISLNK(st.st_mode)) return "it is not a regular file";
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    return S_ISDIR(st.st_mode) ? "it is a link to a folder" : "it is a link to something that is not a regular file";
}

// Whether the regular file at path (not a link) holds exactly bytes.
bool HoldsBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size != bytes.size()) return false;
    std::string held;
    InputFileResult read;
    return InputFile_Read(path.c_str(), bytes.size(), &held, &read) && held.size() == bytes.size() &&
           std::memcmp(held.data(), bytes.data(), bytes.size()) == 0;
}

// The longest name one folder entry may have, and a whole path.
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

// The game file's folder, locked against another pack while it lives.
class FolderLock {
public:
    ~FolderLock()
    {
        if (fd_ >= 0) close(fd_);  // the lock goes with the descriptor
    }
    // false with the error.
    bool Lock(const std::string& folder, std::string* error)
    {
        std::string at = folder.empty() ? "." : folder;
        fd_ = open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            *error = "cannot open the folder " + at + ": " + std::strerror(errno);
            return false;
        }
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            // A file system without locks is written unlocked.
            if (errno != EWOULDBLOCK) return true;
            *error = "another pack is writing into " + at + ": nothing was written (pack again when it is done)";
            return false;
        }
        return true;
    }

private:
    int fd_ = -1;
};

// The test hook: waits between writing the temporary files and renaming
// them.
void TestWritePause()
{
    const char* pause = std::getenv(kTestWritePauseVariable);
    if (pause == nullptr) return;
    std::fprintf(stderr, "the packer waits %s s before renaming its outputs into place (%s)\n", pause,
                 kTestWritePauseVariable);
    std::fflush(stderr);
    for (int left = std::atoi(pause); left > 0;) left = (int)sleep((unsigned)left);
}

}  // namespace

FileSource& PackSettings::Files() const
{
    return files != nullptr ? *files : Pack_DiskFiles();
}

namespace {

// Packs (pack(settings reading through a record of every file read)), then
// checks the files beside the game against those read.
bool PackRecorded(const PackSettings& settings, const std::string& folder, PackOutput* out,
                  std::vector<Diagnostic>* errors, const std::function<bool(const PackSettings&)>& pack)
{
    RecordedFiles files(settings.Files());
    PackSettings recorded = settings;
    recorded.files = &files;
    if (!pack(recorded)) return false;
    out->inputs = files.Reads();
    out->folder = folder;
    return CheckBundles(folder, *out, errors);
}

// The folder's manifest packed, and the files that travel with it.
bool PackFolderWith(const std::string& folder, const PackSettings& settings, PackOutput* out,
                    std::vector<Diagnostic>* errors)
{
    FileSource& files = settings.Files();
    std::string path = Pack_JoinPath(folder, "game.json");
    std::vector<uint8_t> json;
    std::string why;
    if (!files.Read(path, kMaxTextFileBytes, &json, &why)) {
        errors->push_back(Diagnostic{SourcePlace{path, 0}, "cannot read the manifest: " + why});
        return false;
    }
    if (!PackManifestWith(std::string(json.begin(), json.end()), settings, out, errors, folder, path)) return false;
    // options.ini travels with the game file.
    std::string ini = Pack_JoinPath(folder, "options.ini");
    if (files.Kind(ini) != EntryKind::Missing) {
        std::vector<uint8_t> bytes;
        if (!files.Read(ini, kMaxTextFileBytes, &bytes, &why)) {
            errors->push_back(Diagnostic{SourcePlace{ini, 0}, "cannot read the options: " + why});
            return false;
        }
        out->files.push_back(BundledFile{"options.ini", std::move(bytes), BundleRole::Options, "options.ini", ini,
                                         SourcePlace{ini, 0}});
    }
    // So do the extension libraries, in file-name order; a NAME.so that is
    // not a regular file is refused, not left out.
    std::string libraries = Pack_JoinPath(folder, "extensions");
    std::vector<std::string> names;
    if (files.Kind(libraries) == EntryKind::Folder && !files.List(libraries, &names, &why)) {
        errors->push_back(Diagnostic{SourcePlace{libraries, 0}, "cannot list the extension libraries: " + why});
        return false;
    }
    for (const std::string& name : names) {
        std::string library = Pack_JoinPath(libraries, name);
        if (name.size() <= 3 || name.compare(name.size() - 3, 3, ".so") != 0) continue;
        std::vector<uint8_t> bytes;
        if (!files.Read(library, kMaxDataFileBytes, &bytes, &why)) {
            errors->push_back(Diagnostic{SourcePlace{library, 0}, "cannot read the extension library: " + why});
            return false;
        }
        out->files.push_back(BundledFile{"extensions/" + name, std::move(bytes), BundleRole::Extension,
                                         "the extension library " + library, library, SourcePlace{library, 0}});
    }
    return true;
}

}  // namespace

bool PackGame(const Game& input, const PackSettings& settings, PackOutput* out, std::vector<Diagnostic>* errors)
{
    return PackRecorded(settings, input.folder, out, errors, [&](const PackSettings& recorded) {
        return PackGameWith(input, recorded, out, errors);
    });
}

bool PackManifest(const std::string& json, const PackSettings& settings, PackOutput* out,
                  std::vector<Diagnostic>* errors, const std::string& baseDir, const std::string& manifestName)
{
    return PackRecorded(settings, baseDir, out, errors, [&](const PackSettings& recorded) {
        return PackManifestWith(json, recorded, out, errors, baseDir, manifestName);
    });
}

bool PackFolder(const std::string& folder, const PackSettings& settings, PackOutput* out,
                std::vector<Diagnostic>* errors)
{
    return PackRecorded(settings, folder, out, errors, [&](const PackSettings& recorded) {
        return PackFolderWith(folder, recorded, out, errors);
    });
}

void Pack_RemoveTemporaries()
{
    for (TempNode* n = g_Temporaries.load(); n != nullptr; n = n->next)
        if (n->live.exchange(false)) unlink(n->path.c_str());
}

bool WriteOutput(const PackOutput& out, const std::string& path, std::string* error, WriteReport* report)
{
    WriteReport ignored;
    if (report == nullptr) report = &ignored;
    *report = WriteReport{};
    struct Target {
        std::string path;
        const std::vector<uint8_t>* bytes = nullptr;
        std::string what;
        std::string source;
        SourcePlace place;
        std::string name;    // relative to the game file's folder
        bool own = false;    // the game file or its debug symbols: the packer's own names
        bool there = false;  // the file is its own source: left as it is
        TempNode* temp = nullptr;
    };
    if (path.empty() || path.back() == '/') {
        *error = "cannot write the game file as \"" + path + "\": it names a folder, not a file";
        return false;
    }
    const std::string folder = FolderOfPath(path);
    const std::string base = folder.empty() ? "" : folder + "/";
    std::vector<uint8_t> game;  // the game file with its record, made below
    // The game file and its debug symbols: the packer's own names.
    auto own = [&](const std::string& at, const std::vector<uint8_t>* bytes, const char* what) {
        Target t;
        t.path = at;
        t.bytes = bytes;
        t.what = what;
        t.name = at.substr(base.size());
        t.own = true;
        return t;
    };
    std::vector<Target> targets;
    targets.push_back(own(path, &game, "the game file"));
    for (const BundledFile& f : out.files)
        targets.push_back({base + f.name, &f.bytes, f.what, f.source, f.place, f.name});
    const std::string debug = GameFile_DebugSymbolsPath(path);
    if (!out.debugSymbols.empty())
        targets.push_back(own(debug, &out.debugSymbols, "the debug symbols"));
    auto fail = [&](const Target& t, const std::string& message) {
        *error = message;
        if (!t.place.file.empty()) {
            *error = Diagnostic{t.place, message}.Text();
            report->errorAtEntry = true;
        }
        return false;
    };

    // The game file's folder is made and locked first: what is checked
    // below stays so until the outputs are in place.
    FolderLock lock;
    Temporaries temporaries;
    if (std::string blocked = FileInTheWay(path); !blocked.empty()) {
        *error = "cannot write the game file as " + path + ": " + blocked + " is not a folder";
        return false;
    }
    if (!temporaries.MakeFolders(folder, error) || !lock.Lock(folder, error)) return false;

    // Everything is checked before anything is written: no two outputs in
    // one place; none with a name too long, over a folder, a device, a FIFO
    // or a link to one; none over a file the game was read from (but a copy
    // that is its own source, which is there already); none inside a folder
    // the game includes; and in the game folder none over a file no pack
    // wrote.
    std::map<std::pair<dev_t, ino_t>, std::string> inputs;
    for (const std::string& input : out.inputs) {
        std::pair<dev_t, ino_t> id;
        if (Identity(input, &id)) inputs.emplace(id, input);
    }
    std::map<std::string, const Target*> names;
    std::map<std::pair<dev_t, ino_t>, const Target*> files;
    std::error_code ec;
    for (Target& t : targets) {
        std::filesystem::path absolute = std::filesystem::absolute(t.path, ec);
        auto [named, fresh] = names.emplace(Pack_NormalPath(ec ? t.path : absolute.string()), &t);
        std::pair<dev_t, ino_t> id;
        bool exists = Identity(t.path, &id);
        const Target* other = fresh ? nullptr : named->second;
        if (other == nullptr && exists) {
            auto [same, first] = files.emplace(id, &t);
            if (!first) other = same->second;
        }
        if (other != nullptr) return fail(t, t.what + " and " + other->what + " would both be written as " + t.path);
        if (std::string why = NameTooLong(t.path); !why.empty())
            return fail(t, "cannot write " + t.what + " as " + t.path + ": " + why);
        if (std::string why = NotReplaceable(t.path); !why.empty())
            return fail(t, "cannot write " + t.what + " as " + t.path + ": " + why);
        if (std::string blocked = FileInTheWay(t.path); !blocked.empty())
            return fail(t, "cannot write " + t.what + " as " + t.path + ": " + blocked + " is not a folder");
        auto input = exists ? inputs.find(id) : inputs.end();
        if (input == inputs.end()) continue;
        std::pair<dev_t, ino_t> source;
        if (!t.source.empty() && Identity(t.source, &source) && source == id) {
            t.there = true;
            continue;
        }
        return fail(t, t.what + " would be written over " + input->second + ", a file the game is made from");
    }
    for (const IncludedFolder& f : out.includedFolders) {
        std::string included = RealPath(f.path);
        if (included.empty()) continue;
        for (const Target& t : targets)
            if (!t.there && PlaceInside(ResolvedPlace(t.path), included)) {
                Target at = t;
                at.place = f.place;
                return fail(at, t.what + " would be written as " + t.path + ", inside the folder " + f.path +
                                    " that included_files names, and the next pack would include it: write the "
                                    "game elsewhere (-o)");
            }
    }
    std::set<std::string> recorded;
    ReadRecord(path, &recorded);
    const std::string gameFolder = out.folder.empty() ? "" : RealPath(out.folder);
    for (const Target& t : targets) {
        if (t.own || t.there || gameFolder.empty() || recorded.count(t.name) != 0) continue;
        struct stat st;
        if (lstat(t.path.c_str(), &st) != 0 || !PlaceInside(ResolvedPlace(t.path), gameFolder)) continue;
        if (HoldsBytes(t.path, *t.bytes)) continue;
        return fail(t, t.what + " would be written beside the game as \"" + t.name + "\", over " + t.path +
                           ", a file of the game folder that no earlier pack wrote");
    }

    // The record: what is written now, and what earlier packs wrote that is
    // still there (a file that has become one of the game's own is not the
    // packer's any more). Without debug symbols now, those an earlier pack
    // wrote go: they would not match the new game file.
    std::set<std::string> record;
    for (const Target& t : targets)
        if (&t != &targets[0] && !t.there) record.insert(t.name);
    std::string staleDebug;
    const std::string debugName = debug.substr(base.size());
    if (out.debugSymbols.empty() && recorded.count(debugName) != 0 && NotReplaceable(debug).empty()) {
        struct stat st;
        if (lstat(debug.c_str(), &st) == 0) staleDebug = debug;
    }
    for (const std::string& name : recorded) {
        if (record.count(name) != 0 || name == debugName || !RecordName(name)) continue;
        struct stat st;
        std::pair<dev_t, ino_t> id;
        if (lstat((base + name).c_str(), &st) != 0) continue;
        if (Identity(base + name, &id) && inputs.count(id) != 0) continue;
        record.insert(name);
    }
    game = WithRecord(out.data, record);

    for (Target& t : targets) {
        if (t.there) continue;
        if (!temporaries.MakeFolders(FolderOfPath(t.path), error) ||
            !temporaries.Write(FolderOfPath(t.path), *t.bytes, t.what + " (" + t.path + ")", &t.temp, error))
            return false;
    }
    TestWritePause();
    {
        // The game file goes last: until it is in place the old one stands.
        SignalsHeld held;
        bool replaced = false;
        for (size_t k = 1; k <= targets.size(); ++k) {
            Target& t = targets[k % targets.size()];
            if (t.there) continue;
            if (k == targets.size() && !staleDebug.empty() && (unlink(staleDebug.c_str()) == 0 || errno == ENOENT))
                report->removedDebugPath = staleDebug;
            if (rename(t.temp->path.c_str(), t.path.c_str()) != 0) {
                *error = "cannot put " + t.what + " in place as " + t.path + ": " + std::strerror(errno) +
                         (replaced ? " (the files before it were replaced)" : "");
                return false;
            }
            t.temp->live = false;
            replaced = true;
        }
    }
    temporaries.Keep();
    if (!out.debugSymbols.empty()) report->debugPath = debug;
    report->gameBytes = game.size();
    return true;
}

}  // namespace twpack
