/*
 * BesideRecord_Names opens a game file, BesideRecord_Find walks its chunk headers with positioned
 * reads and copies out only the DAFL record's payload, and BesideRecord_Parse splits that payload
 * into names, each checked by BesideRecord_PlainName. GameFile_ReadFiles lists the game file, its
 * options.ini and its debug symbols first, then those names joined to the game's folder.
 */
#include "Game/GameFile_Beside.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "Base/InputFile.h"
#include "Base/RegularFile.h"

bool BesideRecord_PlainName(const std::string& name)
{
    if (name.empty() || name.size() > kBesideNameMax || name.find('\0') != std::string::npos) return false;
    // The loop runs to one past the end so the part after the last '/' is checked too: "a/b"
    // checks "a" then "b", while "a/" or "a//b" leaves an empty part and fails.
    for (size_t at = 0; at <= name.size();) {
        size_t end = std::min(name.find('/', at), name.size());
        std::string part = name.substr(at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

bool BesideRecord_Find(int fd, u64 size, std::vector<u8>* payload)
{
    u8 head[8];
    if (size < sizeof head || !RegularFile_ReadAt(fd, 0, head, sizeof head) ||
        (std::memcmp(head, "FORM", 4) != 0 && std::memcmp(head, "MROF", 4) != 0) ||
        Read_U32(head + 4) != size - sizeof head)
        return false;
    u64 at = sizeof head;
    // The walk stops when fewer than 8 bytes remain for a chunk header, or after
    // kBesideRecordChunks chunks.
    for (int chunk = 0; chunk < kBesideRecordChunks && size - at >= sizeof head; ++chunk) {
        if (!RegularFile_ReadAt(fd, at, head, sizeof head)) return false;
        u64 length = Read_U32(head + 4);
        // size - at is at least 8 here, so this subtraction never wraps.
        if (length > size - at - sizeof head) return false;
        if (Read_U32(head) == TAG_DAFL) {
            if (length > kBesideRecordMaxBytes) return false;
            payload->resize(length);
            return RegularFile_ReadAt(fd, at + sizeof head, payload->data(), payload->size());
        }
        at += sizeof head + length;
    }
    return false;
}

bool BesideRecord_Parse(const std::vector<u8>& payload, std::vector<std::string>* names)
{
    if (payload.size() < 4) return false;
    u64 count = Read_U32(payload.data()), at = 4;
    for (u64 i = 0; i < count; ++i) {
        if (payload.size() - at < 4) return false;
        u64 length = Read_U32(payload.data() + at);
        at += 4;
        if (length > payload.size() - at) return false;
        std::string name((const char*)payload.data() + at, (size_t)length);
        at += length;
        if (!BesideRecord_PlainName(name)) return false;
        names->push_back(std::move(name));
    }
    // Only padding may follow the last name: count 1 with a 5-byte name ends at byte 13 of 16,
    // leaving 3, which passes.
    return payload.size() - at < 4;
}

std::vector<std::string> BesideRecord_Names(const char* path)
{
    std::vector<std::string> names;
    InputFileResult opened;
    // The largest container: its length word and the eight bytes before.
    const u64 containerMax = u64(UINT32_MAX) + 8;
    int fd = path != nullptr ? InputFile_Open(path, containerMax, &opened) : -1;
    if (fd < 0) return names;
    std::vector<u8> payload;
    bool found = BesideRecord_Find(fd, opened.size, &payload);
    close(fd);
    // A damaged record yields no names at all, not the ones parsed before the fault.
    if (!found || !BesideRecord_Parse(payload, &names)) return {};
    return names;
}

std::vector<std::string> GameFile_ReadFiles(const std::string& game)
{
    if (game.empty()) return {};
    std::vector<std::string> files = {game, GameFile_OptionsPath(game), GameFile_DebugSymbolsPath(game)};
    // With no '/', find_last_of gives npos and npos + 1 is 0, so the folder is empty.
    std::string folder = game.substr(0, game.find_last_of('/') + 1);
    for (const std::string& name : BesideRecord_Names(game.c_str())) files.push_back(folder + name);
    return files;
}
