// The packer's file writer and the context its chunk writers share.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pack/Pack.h"
#include "pack/PackFiles.h"

namespace twpack {

// Bytes of an IFF container with forward references: texts are written as
// references to one pool (laid out by the STRG writer) and fixed up at the
// end; words can be patched after they are written.
class FileWriter {
public:
    uint32_t Here() const { return (uint32_t)m_Bytes.size(); }
    void U8(uint8_t v) { m_Bytes.push_back(v); }
    void U32(uint32_t v);
    void S32(int32_t v) { U32((uint32_t)v); }
    void F32(float v);
    void Bytes(const void* data, size_t n);
    void Align4();
    // Reserves n words (zero) and returns their position.
    uint32_t Reserve(int words);
    void Patch32(uint32_t at, uint32_t value);
    uint32_t Read32(uint32_t at) const;

    // A reference to text: its offset once the pool is laid out. TextRefAt
    // fills a word already written.
    void TextRef(const std::string& text);
    void TextRefAt(uint32_t at, const std::string& text);
    // The pool index of text (added when new); the pool keeps first-use order.
    int PoolIndex(const std::string& text);
    // Writes the pool here: per text u32 length, bytes, zero, aligned to 4.
    // Returns the offset of each text's length word.
    std::vector<uint32_t> WritePool();
    // Resolves every text reference (after WritePool).
    void ResolveTexts();
    // Ends a file made by hand: a STRG chunk of no code strings holding the
    // pool, the references resolved, the container closed.
    void FinishWithTexts();

    // Chunks: Begin writes the header, End its length.
    void BeginChunk(const char* tag);
    void EndChunk();
    void BeginFile();
    void EndFile();

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }
    const std::vector<ChunkInfo>& Chunks() const { return m_Chunks; }

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<std::string> m_Pool;
    std::map<std::string, int> m_PoolIndex;
    std::vector<uint32_t> m_PoolOffsets;  // of each text (after its length word)
    std::vector<std::pair<uint32_t, int>> m_TextFixups;  // position, pool index
    uint32_t m_ChunkStart = 0;
    std::vector<ChunkInfo> m_Chunks;
};

// One compiled piece of code (compiled mode).
struct CodeEntry {
    std::string name;
    std::vector<uint32_t> words;
    std::vector<uint32_t> lineTable;  // words of the line table, empty: none
    std::string source;
    // Operand positions (word index of the instruction) with their names.
    std::vector<std::pair<int, std::string>> variables;
    std::vector<std::pair<int, std::string>> functions;
};

// Where each piece of code went.
struct CodePlan {
    std::vector<CodeEntry> entries;
    std::map<const Code*, int> index;  // compiled entry of a code piece
    std::vector<std::string> strings;  // string constants, by STRG index
};

// What the chunk writers share: the game, its resolved names and the code.
struct PackContext {
    PackContext(const Game& g, const PackSettings& s, FileWriter& w, CodePlan& c)
        : game(g), settings(s), out(w), code(c)
    {
    }
    const Game& game;
    const PackSettings& settings;
    FileWriter& out;
    CodePlan& code;
    std::map<std::string, int> objectIndex, roomIndex, scriptIndex, spriteIndex, backgroundIndex;
    int lastInstanceId = 100000;
    int lastTileId = 10000000;
    // Texture pages (TXTR) and page entries (TPAG): the pages' data and
    // flags, the 22-byte entries, and each image's entry index by name (the
    // index later kinds write to refer to an image).
    struct Page {
        std::vector<uint8_t> data;
        uint32_t flags = 0;
    };
    std::vector<Page> pages;
    std::vector<std::array<int16_t, 11>> entries;
    std::map<std::string, int> imageIndex;
    // Where each entry was written (TPAG), and the words of earlier chunks
    // that refer to an entry (patched once TPAG is written).
    std::vector<uint32_t> entryOffsets;
    std::vector<std::pair<uint32_t, int>> entryRefs;
    // What the SPRT writer needs of each sprite, in order.
    struct SpriteData {
        int width = 0, height = 0;
        int bbox[4] = {0, 0, 0, 0};
        std::vector<std::string> frames;          // image names
        std::vector<std::vector<uint8_t>> masks;  // packed rows, as written
        std::vector<uint8_t> vectorData;          // vector sprites
        // A skeleton sprite: the two texts (scrambled) and the page image.
        bool skeleton = false;
        std::vector<uint8_t> skeletonText, atlasText, image;
    };
    std::vector<SpriteData> sprites;
    // What the FONT writer needs of each font, in order.
    struct FontData {
        std::string image;              // the image of its glyphs
        std::string faceName;
        std::vector<FontGlyph> glyphs;  // ascending by character
    };
    std::vector<FontData> fonts;
    // References written into CODE, for VARI and FUNC: per name, in first-use
    // order, the file offsets of the referencing instructions.
    std::vector<std::pair<std::string, std::vector<uint32_t>>> variableRefs, functionRefs;

    bool Compiled() const { return settings.mode == CodeMode::Compiled; }
    // Where the game's files are read from.
    FileSource& Files() const { return settings.Files(); }
    // Writes the code reference of a record: a compiled entry index (-1 for
    // none) or the offset of the source text (0 for none).
    void CodeRef(const Code& code);
};

// One writer per chunk, in file order.
struct ChunkWriter {
    const char* tag;
    bool (*present)(const PackContext& ctx);
    void (*write)(PackContext& ctx);
};
const std::vector<ChunkWriter>& Pack_ChunkWriters();
// The file "audiogroupN.dat" of audio group N: "FORM" and its length, then
// an AUDO chunk of the group's sounds, offsets counted from the file's start.
std::vector<uint8_t> Pack_AudioGroupFile(const Game& game, int group);

// Resolves the names of objects, rooms, their assets and sounds' groups
// into indices, checks names and ids are unique and numbers the instances,
// tiles and extension functions (PackResolve.cpp); false with errors.
bool Pack_Resolve(Game* game, PackContext* ctx, std::vector<Diagnostic>* errors);

// An extension file's init and final functions are looked up when the game
// starts and ends, a script first, then a function of the package; a name
// that is neither stops the game there, with the runner's own report. It
// packs, with a warning at its key.
void Pack_WarnAboutExtensionFunctions(const Game& game, std::vector<Diagnostic>* warnings);

// Cuts the sprites' strips into images (added to game->images), checks the
// sprites' frames and the backgrounds' images, and works out each sprite's
// size, box and masks (PackSprites.cpp); false with errors.
bool Pack_PrepareSprites(Game* game, PackContext* ctx, std::vector<Diagnostic>* errors);

// Renders the fonts of files and system fonts onto images of glyphs (added
// to game->images) and checks the fonts given by hand (PackFonts.cpp);
// false with errors.
bool Pack_PrepareFonts(Game* game, PackContext* ctx, std::vector<Diagnostic>* errors);

// A PNG's RGBA pixels (rows top first); an image's pixels (its file read
// from files and decoded, or the pixels it was given), with *why saying
// what failed.
bool Pack_DecodePNG(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* rgba, int* width, int* height);
bool Pack_ImagePixels(FileSource& files, const Image& image, std::vector<uint8_t>* rgba, int* width, int* height,
                      std::string* why);

// Makes the texture pages and entries of the images and the given pages
// (PackTextures.cpp); false with errors.
bool Pack_PrepareTextures(const Game& game, PackContext* ctx, std::vector<Diagnostic>* errors);

// The EXTN payload of packages, as given (ids and counts unchecked).
void Pack_WriteExtensions(FileWriter& out, const std::vector<ExtensionPackage>& packages);

// What the game holds, for the summary line: "2 rooms, 1 object".
std::string Pack_Contents(const Game& game);

// The compiled-code name of an event ("Object.obj.Step.0" and the like).
std::string Pack_EventCodeName(const Game& game, const Object& object, const Event& event);

}  // namespace twpack
