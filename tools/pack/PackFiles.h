// The files the packer reads. Every path it is given (the folder, the
// manifest's entries, options.ini, the extension libraries) is read through
// a FileSource: the disk's opens a path without blocking and reads it only
// when the opened file is a regular file of a bounded size, so a FIFO, a
// device or a folder named where a file belongs is refused with a reason
// instead of hanging or aborting the packer. MemoryFiles holds a game
// folder in memory (tests, the fuzz target).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace twpack {

// The most the packer reads of one file: texts (the manifest, code, shader,
// skeleton and atlas texts, options.ini) and other files (images, sounds,
// fonts, vector data, texture pages, extension libraries, included files).
constexpr uint64_t kMaxTextFileBytes = 16ull << 20;
constexpr uint64_t kMaxDataFileBytes = 256ull << 20;
// What included_files may copy beside the game in all.
constexpr uint64_t kMaxIncludedBytes = 1ull << 30;
constexpr size_t kMaxIncludedFiles = 10000;
// How deep an included file may lie in folders, and how long its name beside
// the game may be (leaving the output folder the rest of the system's 4096
// bytes a path may take).
constexpr size_t kMaxIncludedDepth = 64;
constexpr size_t kMaxIncludedPath = 1024;

enum class EntryKind { Missing, File, Folder, Other };

// A file or folder opened beneath the game folder (included_files). It stays
// what it was when it was opened and checked: a file is read, and a folder
// listed and its entries opened, through that opening, whatever its path
// names by then.
class OpenedEntry {
public:
    virtual ~OpenedEntry() = default;
    // File or Folder; nothing else is opened.
    virtual EntryKind Kind() const = 0;
    // Which file or folder it is: a folder opened twice (through a link)
    // has one identity.
    virtual std::string Identity() const = 0;
    // A file's bytes, when it holds at most limit bytes; false with the
    // reason.
    virtual bool Read(uint64_t limit, std::vector<uint8_t>* bytes, std::string* why) = 0;
    // A folder's names (not "." and ".."), sorted; false with the reason.
    virtual bool List(std::vector<std::string>* names, std::string* why) = 0;
    // The entry at relative (names joined by '/') in this folder, opened
    // one name at a time from the folder before it without following a
    // link; a link is resolved here and followed only while it stays in the
    // game folder. Null with the reason: "no such file or folder", "it lies
    // outside the game folder" (through ".." or a link), "it is the game
    // folder itself", "it is not a regular file" (a FIFO, device or socket;
    // one seen as such is not opened), "it is a loop of links".
    virtual std::unique_ptr<OpenedEntry> Open(const std::string& relative, std::string* why) = 0;
};

class FileSource {
public:
    virtual ~FileSource() = default;
    // The bytes of the regular file at path, when it holds at most limit
    // bytes; false with the reason in *why ("no such file", "it is a
    // folder", "it is not a regular file", "it is larger than 16 MiB").
    virtual bool Read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* why) = 0;
    // What path names, links followed.
    virtual EntryKind Kind(const std::string& path) = 0;
    // The names in the folder at path (not "." and ".."), sorted; false with
    // the reason.
    virtual bool List(const std::string& path, std::vector<std::string>* names, std::string* why) = 0;
    // The game folder at root, opened to open its entries (OpenedEntry::Open);
    // null with the reason.
    virtual std::unique_ptr<OpenedEntry> OpenRoot(const std::string& root, std::string* why) = 0;
};

// The disk.
FileSource& Pack_DiskFiles();

// The system's reason for error, as messages give it; for too many open
// files it names the limit that is too low.
std::string Pack_SystemErrorText(int error);

// The most folders a pack holds open at once: the deepest included file's
// folders, the output folder and a spare one for a folder being listed.
constexpr size_t kMaxOpenFolders = kMaxIncludedDepth + 2;

// Raises the soft limit on open files, as far as the hard one allows, to
// what a pack holds at most (kMaxOpenFolders and the descriptors of files
// and of the process itself): a pack holds as many descriptors as its
// folders lie deep, never one per folder (besides one for each other mount
// beneath the output folder that outputs lie on).
void Pack_RoomForOpenFolders();

// The absolute path of the folder at path, links resolved, also when it is
// longer than the system takes in a path; false with the reason.
bool Pack_FolderRealPath(const std::string& path, std::string* real, std::string* why);

// A folder opened beneath the root of a DiskTree, holding the folder it was
// reached from open too (its ".." for the walk); the root has none.
struct DiskFolder {
    int fd;
    std::shared_ptr<DiskFolder> parent;
    std::string name;  // its name in parent
    DiskFolder(int fd, std::shared_ptr<DiskFolder> parent, std::string name)
        : fd(fd), parent(std::move(parent)), name(std::move(name))
    {
    }
    DiskFolder(const DiskFolder&) = delete;
    DiskFolder& operator=(const DiskFolder&) = delete;
    ~DiskFolder();
    // Its place beneath the root: the names walked to it, joined by '/' ("" for the root).
    std::string Path() const;
};

// How a walk beneath a DiskTree's root ended.
enum class WalkEnd {
    Folder,     // at a folder (DiskWalk::folder)
    File,       // at a regular file, opened (DiskWalk::fileFd)
    Missing,    // a name is missing
    Outside,    // ".." or a link leads out of the root
    NotFolder,  // a name on the way is neither a folder nor a link
    NotFile,    // the last name is a FIFO, a device or a socket
    LinkLoop,   // too many links, or entries changed under the walk too often
    Failed,     // the system's error (DiskWalk::error)
};

struct DiskWalk {
    WalkEnd end = WalkEnd::Failed;
    std::shared_ptr<DiskFolder> folder;  // where the walk stands (the last folder reached)
    int fileFd = -1;                     // File: the caller's to close
    struct stat st = {};                 // File, Folder: its status
    int error = 0;                       // Failed: errno
    bool making = false;                 // Failed: making the folder failed (not opening it)
    // Where it ended beneath the root, links resolved: the entry at fault,
    // and for Missing also the names after it.
    std::string place;
    std::string link;  // the last link followed (for Outside: the one leading out), "" when none
};

// A folder opened as the root of a tree that is walked one name at a time
// from the root's descriptor without following a link: a link is resolved
// by the walk itself and followed only while it stays beneath the root (a
// relative one through the folders walked, an absolute one when it goes
// through the root's own path, links resolved). A link swapped in after a
// name was walked changes nothing: what was opened is used.
class DiskTree {
public:
    // Opens the folder at root (links followed: the caller named it); null
    // with the reason.
    static std::shared_ptr<DiskTree> Open(const std::string& root, std::string* why);
    const std::shared_ptr<DiskFolder>& Root() const { return m_Root; }
    // The root's path, links resolved.
    const std::string& RealPath() const { return m_RealPath; }

    // Told of each folder a walk makes: its parent and its name.
    using Made = std::function<void(const std::shared_ptr<DiskFolder>&, const std::string&)>;

    // Walks relative from the folder from. file: the last name may be a
    // regular file (opened without blocking and checked on its descriptor)
    // as well as a folder; otherwise every name must be a folder. made: when
    // set, a missing folder is made and walked into, and made is told of it.
    DiskWalk Walk(const std::shared_ptr<DiskFolder>& from, const std::string& relative, bool file,
                  const Made* made = nullptr) const;

private:
    std::shared_ptr<DiskFolder> m_Root;
    std::string m_RealPath;
    std::vector<std::string> m_RootNames;  // of m_RealPath
};

// A folder tree in memory. Paths are made absolute against "/" and their
// "." and ".." resolved; a folder exists while a file lies in it.
class MemoryFiles : public FileSource {
public:
    void Add(const std::string& path, const std::string& bytes);
    bool Read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* why) override;
    EntryKind Kind(const std::string& path) override;
    bool List(const std::string& path, std::vector<std::string>* names, std::string* why) override;
    std::unique_ptr<OpenedEntry> OpenRoot(const std::string& root, std::string* why) override;

private:
    std::map<std::string, std::vector<uint8_t>> m_Files;
};

// Reads through another source and keeps the path of every file read (the
// game's own files, which the output must never replace).
class RecordedFiles : public FileSource {
public:
    explicit RecordedFiles(FileSource& inner) : m_Inner(inner) {}
    bool Read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* why) override;
    EntryKind Kind(const std::string& path) override { return m_Inner.Kind(path); }
    bool List(const std::string& path, std::vector<std::string>* names, std::string* why) override
    {
        return m_Inner.List(path, names, why);
    }
    // Files read through what it opens are kept as root joined with their
    // relative paths.
    std::unique_ptr<OpenedEntry> OpenRoot(const std::string& root, std::string* why) override;
    const std::vector<std::string>& Reads() const { return m_Reads; }

private:
    FileSource& m_Inner;
    std::vector<std::string> m_Reads;
};

// A name as the runner looks files up beside the game: ASCII letters
// lower-cased, spaces as '_' (folders too).
std::string Pack_BundleName(const std::string& name);

// path with "." and ".." resolved as text ("a/./b/../c" is "a/c"; "" and
// "." are "."); links are not looked at.
std::string Pack_NormalPath(const std::string& path);

}  // namespace twpack
