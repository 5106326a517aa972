// The files the packer reads. Every path it is given (the folder, the
// manifest's entries, options.ini, the extension libraries) is read through
// a FileSource: the disk's opens a path without blocking and reads it only
// when the opened file is a regular file of a bounded size, so a FIFO, a
// device or a folder named where a file belongs is refused with a reason
// instead of hanging or aborting the packer. MemoryFiles holds a game
// folder in memory (tests, the fuzz target).
#pragma once

#include <cstdint>
#include <map>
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

enum class EntryKind { Missing, File, Folder, Other };

class FileSource {
public:
    virtual ~FileSource() = default;
    // The bytes of the regular file at path, when it holds at most limit
    // bytes; false with the reason in *why ("no such file", "it is a
    // folder", "it is not a regular file", "it is larger than 16 MB").
    virtual bool Read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* why) = 0;
    // What path names, links followed.
    virtual EntryKind Kind(const std::string& path) = 0;
    // The names in the folder at path (not "." and ".."), sorted; false with
    // the reason.
    virtual bool List(const std::string& path, std::vector<std::string>* names, std::string* why) = 0;
    // path made absolute, its links, "." and ".." resolved; false when it
    // names nothing.
    virtual bool Resolve(const std::string& path, std::string* real) = 0;
};

// The disk.
FileSource& Pack_DiskFiles();

// A folder tree in memory. Paths are made absolute against "/" and their
// "." and ".." resolved; a folder exists while a file lies in it.
class MemoryFiles : public FileSource {
public:
    void Add(const std::string& path, const std::string& bytes);
    bool Read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* why) override;
    EntryKind Kind(const std::string& path) override;
    bool List(const std::string& path, std::vector<std::string>* names, std::string* why) override;
    bool Resolve(const std::string& path, std::string* real) override;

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
    bool Resolve(const std::string& path, std::string* real) override { return m_Inner.Resolve(path, real); }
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
