/*
 * Implements the packer's file sources: the disk, a folder tree held in memory, and a wrapper that
 * records each path it reads. DiskFiles reads named paths through InputFile and opens a game
 * folder as a DiskTree. DiskEntry objects then open entries beneath that folder with Walker, which
 * walks one name at a time over a chain of DiskFolder descriptors, resolves links itself and stops
 * at the root. Each DiskEntry keeps the tree and its folder chain alive through shared pointers,
 * so later reads and listings use the descriptors opened during the walk. MemoryFiles keeps
 * MemoryPath-normalized paths in a sorted map and treats a folder as any path prefix, and
 * RecordedFiles adds each successful read's path to one shared list, also for entries opened
 * beneath its root.
 */
#include "pack/PackFiles.h"

#include "Base/InputFile.h"
#include "Platform/LoadSave.h"
#include "pack/Pack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

namespace twpack {

namespace {

// Both ENOENT and ENOTDIR become "no such file", since a path that runs through something that is
// not a folder names nothing; every other error gets the system's text.
std::string ErrnoText(int error)
{
    if (error == ENOENT || error == ENOTDIR) return "no such file";
    return Pack_SystemErrorText(error);
}

// The names of an opened folder, but "." and "..", sorted; the folder is
// closed.
void ListAndClose(DIR* dir, std::vector<std::string>* names)
{
    while (const struct dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names->emplace_back(e->d_name);
    closedir(dir);
    // The names are sorted by byte value, so a listing does not depend on the order readdir
    // returns entries in.
    std::sort(names->begin(), names->end());
}

// Always returns false, so a caller can fail with `return TooLarge(limit, why)` in one step.
bool TooLarge(uint64_t limit, std::string* why)
{
    *why = "it is larger than " + InputFile_SizeText(limit);
    return false;
}

// A file opened through InputFile read whole into *bytes; false with why.
bool ReadOpened(int fd, uint64_t limit, std::vector<uint8_t>* bytes, std::string* why)
{
    InputFileResult read;
    if (InputFile_ReadOpened(fd, limit, bytes, &read)) return true;
    if (read.status == InputFileStatus::TooLarge) return TooLarge(limit, why);
    *why = Pack_SystemErrorText(read.error != 0 ? read.error : EIO);
    return false;
}

// What opening an entry beneath the game folder can come to.
constexpr const char* kNoSuchEntry = "no such file or folder";
constexpr const char* kOutside = "it lies outside the game folder";
constexpr const char* kGameFolder = "it is the game folder itself";
constexpr const char* kNotRegular = "it is not a regular file";
constexpr const char* kLinkLoop = "it is a loop of links";
// The most links followed (or entries found changed under the walk) to open
// one entry, as the system's own bound.
constexpr int kMaxLinks = 40;

// The names of path in order, empty names and "." left out.
std::vector<std::string> PathNames(const std::string& path)
{
    std::vector<std::string> names;
    // The loop also runs when at equals the size, so a last name after the final '/' is kept. For
    // example, "a//./b/" gives "a" and "b": the empty name and "." are skipped, ".." is kept, and
    // a leading '/' adds nothing.
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (end > at && path.compare(at, end - at, ".") != 0) names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// The text of the link name in the folder fd.
bool ReadLinkAt(int fd, const std::string& name, std::string* target)
{
    // readlinkat does not add a terminating null and cuts off a long target without an error. A
    // result that fills the buffer may have been cut, so the buffer doubles from 256 bytes until
    // the text fits.
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlinkat(fd, name.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if ((size_t)n < buffer.size()) {
            target->assign(buffer.data(), (size_t)n);
            return true;
        }
        // If a buffer of PATH_MAX bytes or more is still filled, the target is refused with
        // ENAMETOOLONG instead of growing without end.
        if (buffer.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The name of the folder id (dev, ino) in the folder fd; false when no entry
// of it is that folder.
bool NameIn(int fd, const struct stat& id, std::string* name)
{
    // The listing works on a duplicate, because closedir closes the descriptor fdopendir took, and
    // the caller's fd must stay open.
    int listed = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0) close(listed);
        return false;
    }
    bool found = false;
    while (const struct dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        // A folder's own entry above it names its inode, but where a file
        // system is mounted on it.
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        // Because the check does not follow links, a link inside the folder that points at the
        // same folder cannot be taken as the folder's name.
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == id.st_dev &&
            st.st_ino == id.st_ino) {
            *name = e->d_name;
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The absolute path of the folder fd, found by walking up through ".." and
// looking for each folder's name in the one above it (a path longer than the
// system takes has no other way); false with errno.
bool PathWalkedUp(int fd, std::string* path)
{
    std::vector<std::string> names;
    struct stat at;
    // The loop works on a duplicate, so it can close each folder as it climbs without closing the
    // caller's fd.
    int folder = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (folder < 0 || fstat(folder, &at) != 0) {
        if (folder >= 0) close(folder);
        return false;
    }
    for (;;) {
        int up = openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat above;
        if (up < 0 || fstat(up, &above) != 0) break;
        // The top is reached when ".." has the same device and inode as the folder itself. For
        // /a/b the names gather as "b", then "a", and are joined in reverse as "/a/b"; at the top
        // with no names the path is "/".
        if (above.st_dev == at.st_dev && above.st_ino == at.st_ino) {
            close(up);
            close(folder);
            path->clear();
            for (auto it = names.rbegin(); it != names.rend(); ++it) *path += "/" + *it;
            if (path->empty()) *path = "/";
            return true;
        }
        std::string name;
        if (!NameIn(up, at, &name)) {
            close(up);
            errno = ENOENT;  // it was removed or moved meanwhile
            break;
        }
        names.push_back(std::move(name));
        close(folder);
        folder = up;
        at = above;
    }
    // errno is saved first, because close may change it before the caller reads it.
    int error = errno;
    close(folder);
    errno = error;
    return false;
}

// The resolved path of the folder fd, opened as path: realpath's, checked to
// name that folder, or, for a path longer than the system takes, the one
// walked up from the folder itself. False with the reason.
bool RealPathOf(int fd, const char* path, std::string* real, std::string* why)
{
    // The descriptor's device and inode are what the resolved path must match.
    struct stat opened, named;
    if (fstat(fd, &opened) != 0) {
        *why = Pack_SystemErrorText(errno);
        return false;
    }
    char* resolved = realpath(path, nullptr);
    if (resolved != nullptr) {
        *real = resolved;
        std::free(resolved);
        // realpath resolves the name again and does not look at the descriptor. If the name now
        // leads to another folder, the device and inode differ and the path is refused.
        if (stat(real->c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            return true;
        *why = "it changed while it was opened";
        return false;
    }
    // Only a path too long for realpath falls back to walking up from the descriptor.
    if (errno == ENAMETOOLONG && PathWalkedUp(fd, real)) return true;
    *why = Pack_SystemErrorText(errno);
    return false;
}

// One walk of DiskTree::Walk, a name at a time.
class Walker {
public:
    using Made = DiskTree::Made;

    // m_RootNames is a reference to the tree's vector. A Walker lives only for one DiskTree::Walk
    // call.
    Walker(const std::vector<std::string>& rootNames, std::shared_ptr<DiskFolder> from, const std::string& relative,
           bool file, const Made* made)
        : m_RootNames(rootNames), m_At(std::move(from)), m_Todo(PathNames(relative)), m_File(file), m_Made(made)
    {
        std::reverse(m_Todo.begin(), m_Todo.end());  // the next name last
    }

    DiskWalk Run()
    {
        // Step returns a DiskWalk when the walk ends before every name is used.
        while (!m_Todo.empty()) {
            std::string name = std::move(m_Todo.back());
            m_Todo.pop_back();
            if (std::optional<DiskWalk> ended = Step(name)) return *ended;
        }
        // Once every name is used, the walk stands at a folder, even for a walk that accepts a
        // file, and st comes from that folder's descriptor.
        if (fstat(m_At->fd, &m_Walk.st) != 0) return End(WalkEnd::Failed, "", errno);
        return End(WalkEnd::Folder, "");
    }

private:
    using Ended = std::optional<DiskWalk>;  // empty while the walk goes on

    Ended Step(const std::string& name)
    {
        // ".." moves to the parent DiskFolder held in memory, not to the disk's "..". A folder
        // moved meanwhile therefore cannot lead out, and ".." at the root ends as Outside.
        if (name == "..") {
            if (m_At->parent == nullptr) return End(WalkEnd::Outside, name);
            m_At = m_At->parent;
            return {};
        }
        struct stat st;
        // The entry is looked at without following a link, so a link is handled by Link and never
        // opened by the system.
        if (fstatat(m_At->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Absent(name, errno);
        if (S_ISLNK(st.st_mode)) return Link(name);
        if (S_ISDIR(st.st_mode)) return Folder(name);
        // Only the last name of a walk that accepts a file may be something other than a folder or
        // a link.
        if (!m_Todo.empty() || !m_File) return End(WalkEnd::NotFolder, name);
        // A FIFO, device or socket is refused here without being opened.
        if (!S_ISREG(st.st_mode)) return End(WalkEnd::NotFile, name);
        return File(name);
    }

    // Something that changed between the look and the open is looked at
    // again, within the bound on links.
    bool Again(const std::string& name)
    {
        m_Todo.push_back(name);
        // A name looked at again counts against the same bound of 40 as links. The 41st retry or
        // link ends the walk as LinkLoop.
        return ++m_Links <= kMaxLinks;
    }

    // Nothing is at name: a folder made, when asked for.
    Ended Absent(const std::string& name, int error)
    {
        if (error != ENOENT) return End(WalkEnd::Failed, name, error);
        // The missing last name of a file walk is never made into a folder. Without made, a
        // missing name ends the walk.
        if (m_Made == nullptr || (m_File && m_Todo.empty())) return End(WalkEnd::Missing, name);
        // EEXIST means something appeared at the name in the meantime. Whether it was made here or
        // not, the name goes back on the stack, so Step looks at what is really there before
        // opening it.
        if (mkdirat(m_At->fd, name.c_str(), 0777) == 0) (*m_Made)(m_At, name);
        else if (errno != EEXIST) {
            // making marks only a failed mkdirat, not a failed open of the new folder.
            m_Walk.making = true;
            return End(WalkEnd::Failed, name, errno);
        }
        if (!Again(name)) return End(WalkEnd::LinkLoop, name);
        return {};
    }

    // A link: its names walked instead, an absolute one's from the root when
    // it goes through the root's own path.
    Ended Link(const std::string& name)
    {
        m_Walk.link = Pack_JoinPath(m_At->Path(), name);
        // Links and retries share m_Links, so a cycle of links ends as LinkLoop.
        if (++m_Links > kMaxLinks) return End(WalkEnd::LinkLoop, name);
        std::string target;
        if (!ReadLinkAt(m_At->fd, name, &target)) {
            int error = errno;
            // ENOENT means the link went away between the look and the read, so the name is looked
            // at again.
            if (error == ENOENT && Again(name)) return {};
            return End(error == ENOENT ? WalkEnd::LinkLoop : WalkEnd::Failed, name, error);
        }
        if (target.empty()) return End(WalkEnd::Missing, name);
        std::vector<std::string> names = PathNames(target);
        // An absolute target is kept only when its names begin with the root's resolved names.
        // With root /home/g, "/home/g/img/a.png" is walked as "img/a.png" from the root, while
        // "/home/other" ends as Outside. A target like "/home/g/../x" reaches ".." at the root and
        // also ends as Outside.
        if (target[0] == '/') {
            if (names.size() < m_RootNames.size() || !std::equal(m_RootNames.begin(), m_RootNames.end(), names.begin()))
                return End(WalkEnd::Outside, name);
            names.erase(names.begin(), names.begin() + (ptrdiff_t)m_RootNames.size());
            while (m_At->parent != nullptr) m_At = m_At->parent;
        }
        // A relative target's names are pushed in reverse, so its first name is walked next from
        // the link's own folder.
        m_Todo.insert(m_Todo.end(), names.rbegin(), names.rend());
        return {};
    }

    Ended Folder(const std::string& name)
    {
        // O_NOFOLLOW and O_DIRECTORY make the open fail, not follow a link, if a link or file was
        // swapped in after the look. ELOOP, ENOTDIR and ENOENT count as such a change, and the
        // name is looked at again.
        int fd = openat(m_At->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            // The new DiskFolder owns fd and holds its parent, which keeps the chain open for
            // later ".." steps.
            m_At = std::make_shared<DiskFolder>(fd, m_At, name);
            return {};
        }
        int error = errno;
        bool changed = error == ELOOP || error == ENOTDIR || error == ENOENT;
        if (changed && Again(name)) return {};
        return End(changed ? WalkEnd::LinkLoop : WalkEnd::Failed, name, error);
    }

    // The last name, a regular file a moment ago: it may be a link, a
    // folder, a FIFO or a device now; the opened descriptor decides.
    Ended File(const std::string& name)
    {
        InputFileResult opened;
        // Links are not followed, and no size limit is set here; each OpenedEntry::Read checks its
        // own limit.
        int fd = InputFile_OpenAt(m_At->fd, name.c_str(), O_NOFOLLOW, UINT64_MAX, &opened);
        if (fd < 0) {
            struct stat st;
            // A link swapped in, an entry that went away, or an entry that is now a folder is
            // looked at again, so Step handles what is there now.
            bool changed = opened.error == ELOOP || opened.status == InputFileStatus::Missing ||
                           (opened.status == InputFileStatus::NotAFile &&
                            fstatat(m_At->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode));
            if (changed && Again(name)) return {};
            if (changed) return End(WalkEnd::LinkLoop, name);
            if (opened.status == InputFileStatus::NotAFile) return End(WalkEnd::NotFile, name);
            return End(WalkEnd::Failed, name, opened.error);
        }
        // The status comes from the opened descriptor, so the identity and the checks describe the
        // file actually opened.
        if (fstat(fd, &m_Walk.st) != 0) {
            int error = errno;
            close(fd);
            return End(WalkEnd::Failed, name, error);
        }
        // From here the descriptor belongs to the caller, as DiskWalk says.
        m_Walk.fileFd = fd;
        return End(WalkEnd::File, name);
    }

    // The walk ended at name in the folder it stands in.
    DiskWalk End(WalkEnd how, const std::string& name, int error = 0)
    {
        m_Walk.end = how;
        m_Walk.folder = m_At;
        m_Walk.error = error;
        m_Walk.place = name.empty() ? m_At->Path() : Pack_JoinPath(m_At->Path(), name);
        // For Missing, the names not yet walked are added in walk order. Walking "a/b/c" with "a"
        // missing gives the place "a/b/c".
        if (how == WalkEnd::Missing)
            for (auto it = m_Todo.rbegin(); it != m_Todo.rend(); ++it) m_Walk.place = Pack_JoinPath(m_Walk.place, *it);
        return m_Walk;
    }

    const std::vector<std::string>& m_RootNames;  // the root's resolved path
    std::shared_ptr<DiskFolder> m_At;             // where the walk stands
    std::vector<std::string> m_Todo;              // the names left, the next last
    bool m_File;
    const Made* m_Made;
    // This counts links followed and names looked at again together.
    int m_Links = 0;
    DiskWalk m_Walk;
};

// The identity is "dev:ino" from the status at opening, so one folder reached by two routes gives
// one identity. Each folder descriptor is owned by its DiskFolder; the entry itself owns only a
// file's descriptor.
class DiskEntry final : public OpenedEntry {
public:
    // tree: the game folder's.
    DiskEntry(std::shared_ptr<const DiskTree> tree, std::shared_ptr<DiskFolder> folder, int fileFd,
              const struct stat& st)
        : m_Tree(std::move(tree)), m_Folder(std::move(folder)), m_FileFd(fileFd),
          m_Identity(std::to_string((uint64_t)st.st_dev) + ":" + std::to_string((uint64_t)st.st_ino))
    {
    }
    DiskEntry(const DiskEntry&) = delete;
    DiskEntry& operator=(const DiskEntry&) = delete;
    ~DiskEntry() override
    {
        if (m_FileFd >= 0) close(m_FileFd);
    }

    // Only a file entry holds a file descriptor; -1 marks a folder.
    EntryKind Kind() const override { return m_FileFd >= 0 ? EntryKind::File : EntryKind::Folder; }
    std::string Identity() const override { return m_Identity; }

    bool Read(uint64_t limit, std::vector<uint8_t>* bytes, std::string* why) override
    {
        bytes->clear();
        if (m_FileFd < 0) {
            *why = "it is a folder";
            return false;
        }
        // From the start, whoever read it before.
        return ReadOpened(m_FileFd, limit, bytes, why);
    }

    bool List(std::vector<std::string>* names, std::string* why) override
    {
        names->clear();
        if (m_FileFd >= 0) {
            *why = "it is not a folder";
            return false;
        }
        // The listing takes a descriptor of its own (closedir closes it).
        int fd = fcntl(m_Folder->fd, F_DUPFD_CLOEXEC, 0);
        DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
        if (dir == nullptr) {
            *why = Pack_SystemErrorText(errno);
            if (fd >= 0) close(fd);
            return false;
        }
        // A duplicated descriptor shares its offset with m_Folder->fd, so an earlier listing may
        // have left it at the end. Rewinding makes every listing start at the first entry.
        rewinddir(dir);
        ListAndClose(dir, names);
        return true;
    }

    std::unique_ptr<OpenedEntry> Open(const std::string& relative, std::string* why) override
    {
        // A file has no entries beneath it.
        if (m_FileFd >= 0) {
            *why = kNoSuchEntry;
            return nullptr;
        }
        // The walk starts from this entry's own opened folder, not from its path, so a path
        // renamed since then does not matter.
        DiskWalk w = m_Tree->Walk(m_Folder, relative, true);
        switch (w.end) {
        case WalkEnd::File: return std::make_unique<DiskEntry>(m_Tree, w.folder, w.fileFd, w.st);
        case WalkEnd::Folder:
            // A walk ending back at the root, such as "." or "a/..", falls through to kGameFolder.
            if (w.folder->parent == nullptr) break;
            return std::make_unique<DiskEntry>(m_Tree, w.folder, -1, w.st);
        case WalkEnd::Missing:
        case WalkEnd::NotFolder: *why = kNoSuchEntry; return nullptr;
        case WalkEnd::Outside: *why = kOutside; return nullptr;
        case WalkEnd::NotFile: *why = kNotRegular; return nullptr;
        case WalkEnd::LinkLoop: *why = kLinkLoop; return nullptr;
        case WalkEnd::Failed: *why = Pack_SystemErrorText(w.error); return nullptr;
        }
        *why = kGameFolder;
        return nullptr;
    }

private:
    std::shared_ptr<const DiskTree> m_Tree;
    std::shared_ptr<DiskFolder> m_Folder;  // the folder, or the file's
    int m_FileFd;                          // -1: a folder
    std::string m_Identity;
};

class DiskFiles final : public FileSource {
public:
    bool Read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* why) override
    {
        bytes->clear();
        InputFileResult opened;
        // AT_FDCWD with flags 0 opens the path relative to the working directory and follows
        // links, since the caller named the path.
        int fd = InputFile_OpenAt(AT_FDCWD, path.c_str(), 0, limit, &opened);
        if (fd >= 0) {
            bool read = ReadOpened(fd, limit, bytes, why);
            close(fd);
            return read;
        }
        switch (opened.status) {
        case InputFileStatus::NotAFile: {
            struct stat st;
            *why = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
            return false;
        }
        case InputFileStatus::TooLarge: return TooLarge(limit, why);
        default: *why = ErrnoText(opened.error != 0 ? opened.error : EIO); return false;
        }
    }

    EntryKind Kind(const std::string& path) override
    {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) return EntryKind::Missing;
        return S_ISREG(st.st_mode) ? EntryKind::File : S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::Other;
    }

    bool List(const std::string& path, std::vector<std::string>* names, std::string* why) override
    {
        names->clear();
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) {
            *why = errno == ENOENT ? "no such folder" : Pack_SystemErrorText(errno);
            return false;
        }
        ListAndClose(dir, names);
        return true;
    }

    std::unique_ptr<OpenedEntry> OpenRoot(const std::string& root, std::string* why) override
    {
        // The limit is raised before any walk, because a walk holds one descriptor for each folder
        // deep it goes.
        Pack_RoomForOpenFolders();
        std::shared_ptr<DiskTree> tree = DiskTree::Open(root, why);
        if (tree == nullptr) return nullptr;
        struct stat st;
        if (fstat(tree->Root()->fd, &st) != 0) {
            *why = Pack_SystemErrorText(errno);
            return nullptr;
        }
        // The root entry is a folder and shares its DiskFolder with the tree.
        return std::make_unique<DiskEntry>(tree, tree->Root(), -1, st);
    }
};

// "/"-rooted, "." and ".." resolved, no trailing '/'.
std::string MemoryPath(const std::string& path)
{
    // Because of the leading "/", ".." cannot climb above the top: "a/../b/" gives "/b", and
    // "../x" gives "/x".
    return Pack_NormalPath("/" + path);
}

// A file or folder of a MemoryFiles beneath root (both MemoryPaths).
class MemoryEntry final : public OpenedEntry {
public:
    MemoryEntry(MemoryFiles& files, std::string root, std::string path, EntryKind kind)
        : m_Files(files), m_Root(std::move(root)), m_Path(std::move(path)), m_Kind(kind)
    {
    }
    EntryKind Kind() const override { return m_Kind; }
    std::string Identity() const override { return m_Path; }
    bool Read(uint64_t limit, std::vector<uint8_t>* bytes, std::string* why) override
    {
        return m_Files.Read(m_Path, limit, bytes, why);
    }
    bool List(std::vector<std::string>* names, std::string* why) override { return m_Files.List(m_Path, names, why); }
    std::unique_ptr<OpenedEntry> Open(const std::string& relative, std::string* why) override
    {
        // With root "/g" and entry "/g/a", the relative path "../../x" normalizes to "/x", which
        // does not start with "/g/", so it lies outside.
        std::string path = MemoryPath(m_Path + "/" + relative);
        // A file entry has nothing beneath it, so its kind is taken as Missing.
        EntryKind kind = m_Kind == EntryKind::Folder ? m_Files.Kind(path) : EntryKind::Missing;
        // For root "/" the prefix is "/" alone, not "//".
        std::string prefix = m_Root == "/" ? m_Root : m_Root + "/";
        if (path == m_Root) *why = kGameFolder;
        else if (path.compare(0, prefix.size(), prefix) != 0) *why = kOutside;
        else if (kind == EntryKind::Missing) *why = kNoSuchEntry;
        else return std::make_unique<MemoryEntry>(m_Files, m_Root, path, kind);
        return nullptr;
    }

private:
    MemoryFiles& m_Files;
    std::string m_Root, m_Path;
    EntryKind m_Kind;
};

// An entry opened through a RecordedFiles: keeps the path of each file read.
class RecordedEntry final : public OpenedEntry {
public:
    // m_Reads belongs to the RecordedFiles and must outlive every entry opened through it.
    RecordedEntry(std::unique_ptr<OpenedEntry> inner, std::string path, std::vector<std::string>& reads)
        : m_Inner(std::move(inner)), m_Path(std::move(path)), m_Reads(reads)
    {
    }
    EntryKind Kind() const override { return m_Inner->Kind(); }
    std::string Identity() const override { return m_Inner->Identity(); }
    bool Read(uint64_t limit, std::vector<uint8_t>* bytes, std::string* why) override
    {
        if (!m_Inner->Read(limit, bytes, why)) return false;
        // Only successful reads are recorded.
        m_Reads.push_back(m_Path);
        return true;
    }
    bool List(std::vector<std::string>* names, std::string* why) override { return m_Inner->List(names, why); }
    std::unique_ptr<OpenedEntry> Open(const std::string& relative, std::string* why) override
    {
        std::unique_ptr<OpenedEntry> entry = m_Inner->Open(relative, why);
        if (entry == nullptr) return nullptr;
        // The path is recorded as the relative text given here, joined to this entry's path, and
        // not as the path the walk resolved.
        return std::make_unique<RecordedEntry>(std::move(entry), Pack_JoinPath(m_Path, relative), m_Reads);
    }

private:
    std::unique_ptr<OpenedEntry> m_Inner;
    std::string m_Path;
    std::vector<std::string>& m_Reads;
};

}  // namespace

DiskFolder::~DiskFolder()
{
    // Each DiskFolder owns its descriptor. The chain closes when the last DiskEntry or DiskWalk
    // holding it lets go.
    close(fd);
}

std::string DiskFolder::Path() const
{
    // The path is built from parent to child, so a folder two names deep gives "a/b" and the root
    // gives "".
    return parent == nullptr ? "" : Pack_JoinPath(parent->Path(), name);
}

std::shared_ptr<DiskTree> DiskTree::Open(const std::string& root, std::string* why)
{
    // An empty root means the working directory.
    const char* path = root.empty() ? "." : root.c_str();
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ENOENT ? "no such folder" : Pack_SystemErrorText(errno);
        return nullptr;
    }
    auto tree = std::make_shared<DiskTree>();
    tree->m_Root = std::make_shared<DiskFolder>(fd, nullptr, "");
    // Its path with links resolved, for absolute links: that of the folder
    // opened.
    if (!RealPathOf(fd, path, &tree->m_RealPath, why)) return nullptr;
    // These names are what absolute link targets are compared against in Link.
    tree->m_RootNames = PathNames(tree->m_RealPath);
    return tree;
}

DiskWalk DiskTree::Walk(const std::shared_ptr<DiskFolder>& from, const std::string& relative, bool file,
                        const Made* made) const
{
    return Walker(m_RootNames, from, relative, file, made).Run();
}

FileSource& Pack_DiskFiles()
{
    // One DiskFiles serves the whole process.
    static DiskFiles disk;
    return disk;
}

std::string Pack_SystemErrorText(int error)
{
    std::string text = std::strerror(error);
    struct rlimit limit;
    // For EMFILE the soft limit is named, for example "…: the limit on open files (256) is too low
    // for this pack".
    if (error == EMFILE && getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        text += ": the limit on open files (" + std::to_string((unsigned long long)limit.rlim_cur) +
                ") is too low for this pack";
    return text;
}

// The descriptors of files and of the process itself besides the folders.
constexpr rlim_t kSpareDescriptors = 64;

void Pack_RoomForOpenFolders()
{
    struct rlimit limit;
    // wanted is kMaxOpenFolders (66) plus 64, which is 130. A soft limit of 256 is left alone. A
    // limit of 100 is raised to 130, or only up to a hard limit of 120.
    rlim_t wanted = (rlim_t)kMaxOpenFolders + kSpareDescriptors;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

bool Pack_FolderRealPath(const std::string& path, std::string* real, std::string* why)
{
    const char* name = path.empty() ? "." : path.c_str();
    // The folder is opened with links followed, resolved through its descriptor, then closed.
    int fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = Pack_SystemErrorText(errno);
        return false;
    }
    bool resolved = RealPathOf(fd, name, real, why);
    close(fd);
    return resolved;
}

void MemoryFiles::Add(const std::string& path, const std::string& bytes)
{
    // Adding a path again replaces its bytes. Folders exist only because files lie in them.
    m_Files[MemoryPath(path)] = std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool MemoryFiles::Read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* why)
{
    bytes->clear();
    EntryKind kind = Kind(path);
    if (kind != EntryKind::File) {
        *why = kind == EntryKind::Folder ? "it is a folder" : "no such file";
        return false;
    }
    const std::vector<uint8_t>& file = m_Files.at(MemoryPath(path));
    // A file of exactly limit bytes is accepted.
    if (file.size() > limit) return TooLarge(limit, why);
    *bytes = file;
    return true;
}

EntryKind MemoryFiles::Kind(const std::string& path)
{
    std::string p = MemoryPath(path);
    // If no file sits at the exact path, the path is a folder when some key starts with it plus
    // '/'. lower_bound finds the first key not below that prefix: with "/g/ab" stored, "/g/a"
    // gives the prefix "/g/a/", lower_bound lands on "/g/ab", the prefix check fails, and the
    // result is Missing. For "/" any file makes it a folder.
    if (m_Files.count(p) != 0) return EntryKind::File;
    std::string prefix = p == "/" ? p : p + "/";
    auto it = m_Files.lower_bound(prefix);
    return it != m_Files.end() && it->first.compare(0, prefix.size(), prefix) == 0 ? EntryKind::Folder
                                                                                    : EntryKind::Missing;
}

bool MemoryFiles::List(const std::string& path, std::vector<std::string>* names, std::string* why)
{
    names->clear();
    if (Kind(path) != EntryKind::Folder) {
        *why = "no such folder";
        return false;
    }
    std::string p = MemoryPath(path);
    std::string prefix = p == "/" ? p : p + "/";
    std::set<std::string> found;
    // Each key under the prefix gives the name up to its next '/'. The set drops duplicates and
    // keeps them sorted, so "/g/s/x", "/g/s/y" and "/g/t" list "/g" as "s" and "t".
    for (auto it = m_Files.lower_bound(prefix); it != m_Files.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it)
        found.insert(it->first.substr(prefix.size(), it->first.find('/', prefix.size()) - prefix.size()));
    names->assign(found.begin(), found.end());
    return true;
}

std::unique_ptr<OpenedEntry> MemoryFiles::OpenRoot(const std::string& root, std::string* why)
{
    if (Kind(root) != EntryKind::Folder) {
        *why = "no such folder";
        return nullptr;
    }
    std::string path = MemoryPath(root);
    // The root and the entry's own path start as the same normalized root.
    return std::make_unique<MemoryEntry>(*this, path, path, EntryKind::Folder);
}

std::unique_ptr<OpenedEntry> RecordedFiles::OpenRoot(const std::string& root, std::string* why)
{
    std::unique_ptr<OpenedEntry> entry = m_Inner.OpenRoot(root, why);
    if (entry == nullptr) return nullptr;
    // Recorded paths use root as the caller gave it, not normalized.
    return std::make_unique<RecordedEntry>(std::move(entry), root, m_Reads);
}

bool RecordedFiles::Read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* why)
{
    if (!m_Inner.Read(path, limit, bytes, why)) return false;
    m_Reads.push_back(path);
    return true;
}

std::string Pack_BundleName(const std::string& name)
{
    std::string out = name;
    // The mangling changes the copy in place, so the caller's name is left as it was.
    LoadSave_MangleBundleName(out.data());
    return out;
}

std::string Pack_NormalPath(const std::string& path)
{
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal.empty() ? "." : normal;
}

}  // namespace twpack
