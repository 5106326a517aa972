// The game packer as a library: turns a game project (a folder with
// game.json, manifest text, or a Game built in C++) into a game data file.
// docs/PACKER.md describes the manifest.
//
//   twpack::PackSettings settings;            // source mode by default
//   twpack::PackOutput out;
//   std::vector<twpack::Diagnostic> errors;
//   if (!twpack::PackManifest(R"({"rooms": {"rm": {}}})", settings, &out, &errors)) ...
//   out.data is the file; out.chunks its layout.
//
// Two code modes: Source stores code as text (no CODE chunk; the runner
// compiles it at start-up); Compiled compiles it with the runner's own
// compiler (or assembles "asm" code) and writes CODE, VARI, FUNC and STRG
// with chained references, plus the debug symbols.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Object/Events.h"

namespace twpack {

class FileSource;

// Where something was written: file, line and column (1-based; 0 when
// unknown).
struct SourcePlace {
    std::string file;
    int line = 0;
    int column = 0;
};

// One error: "file:line:column: message" (what is unknown left out); a
// warning reads "file:line:column: warning: message".
struct Diagnostic {
    SourcePlace place;
    std::string message;
    bool warning = false;
    std::string Text() const;
};

// A piece of game code: source text, or assembler text for the byte-code
// assembler (compiled mode only). place is where its first line stands:
// its file (line 1) or the manifest line of an inline text.
struct Code {
    bool present = false;
    bool assembly = false;
    std::string text;
    SourcePlace place;
    // The file as the game's folder names it ("code/step.twc"; the
    // manifest's name for inline text): what runtime errors name.
    std::string file;
    bool inlineText = false;  // written in the manifest itself
    // Inline text: the manifest column of each byte of text (and one past
    // the end), so errors inside it point into the manifest line.
    std::vector<int> columns;
};

struct Event {
    int type = 0;
    int sub = 0;              // for collisions resolved from collisionWith
    std::string collisionWith;  // the other object's name (type 4)
    Code code;
    SourcePlace place;
};

// An asset named by index or by name (a name wins when given), and where
// the manifest names it.
struct AssetRef {
    int index = -1;
    std::string name;
    SourcePlace place;
};

// An object's physics properties: OBJT words 8-19 and the shape's points.
// A circle is written as two points, the centre and (radius, radius).
enum ObjectShapeKind : int { OS_CIRCLE = 0, OS_BOX = 1, OS_CUSTOM = 2 };
struct ObjectPhysics {
    bool uses = false;
    int shape = OS_BOX;
    float centreX = 0, centreY = 0, radius = 0;          // circle
    std::vector<std::pair<float, float>> points;          // box and custom
    float density = 0.5f, restitution = 0.1f, friction = 0.2f;
    float linearDamping = 0.1f, angularDamping = 0.1f;
    int group = 0;
    bool sensor = false, awake = true, kinematic = false;
};

struct Object {
    std::string name;
    AssetRef sprite;
    AssetRef mask;
    bool visible = true;
    bool solid = false;
    bool persistent = false;
    int depth = 0;
    std::string parent;  // empty: none
    SourcePlace parentPlace;
    ObjectPhysics physics;
    std::vector<Event> events;
    SourcePlace place;
};

struct Instance {
    std::string object;
    SourcePlace objectPlace;
    int x = 0, y = 0;
    int id = 0;  // 0: numbered from the header's counter
    Code code;
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFF;  // blend in the low 24 bits, alpha on top
    float rotation = 0;
    SourcePlace place;
};

// A tile placed by the room data.
struct Tile {
    AssetRef background = {0, "", {}};
    int left = 0, top = 0, width = 16, height = 16;
    int x = 0, y = 0;
    int depth = 0;
    int id = 0;  // 0: numbered after the highest tile id given
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFF;  // blend in the low 24 bits, alpha on top
    SourcePlace place;
};

struct View {
    bool visible = false;
    int viewX = 0, viewY = 0, viewW = 640, viewH = 480;
    int portX = 0, portY = 0, portW = 640, portH = 480;
    int borderH = 32, borderV = 32;
    int speedH = -1, speedV = -1;
    std::string follow;  // object name, empty: none
    SourcePlace followPlace;
};

struct Background {
    bool visible = false;
    bool foreground = false;
    AssetRef background;
    int x = 0, y = 0;
    bool tileH = true, tileV = true;
    int speedH = 0, speedV = 0;
    bool stretch = false;
};

struct Room {
    std::string name;
    std::string caption;
    int width = 640, height = 480, speed = 30;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    Code code;
    bool viewsEnabled = false;
    bool clearViewBackground = false;
    bool clearDisplayBuffer = true;
    std::vector<Background> backgrounds;  // at most 8; 8 are written
    std::vector<View> views;              // at most 8; 8 are written
    std::vector<Instance> instances;
    std::vector<Tile> tiles;
    bool usesPhysics = false;
    float gravityX = 0, gravityY = 10, pixelsToMetres = 0.1f;
    SourcePlace place;
};

struct PathPoint {
    float x = 0, y = 0, speed = 100;
};

struct Path {
    std::string name;
    int kind = 0;  // 0 straight, 1 smooth
    bool closed = true;
    int precision = 4;
    std::vector<PathPoint> points;
    SourcePlace place;
};

struct Script {
    std::string name;
    Code code;
    SourcePlace place;
};

// A shader (SHDR): GLSL ES sources and the attribute names that pair the
// elements of vertex formats with its attributes.
struct Shader {
    std::string name;
    std::string vertex, fragment;
    std::vector<std::string> attributes;
    SourcePlace place;
};

struct Moment {
    int step = 0;
    Code code;
};

struct Timeline {
    std::string name;
    std::vector<Moment> moments;  // written in ascending step order
    SourcePlace place;
};

// A game constant: its name and value text, as the manifest gives them.
struct Constant {
    std::string name;
    std::string value;
    SourcePlace place;
};

// A sound: the bytes of a WAV, Ogg Vorbis or MP3 file. WAV and Ogg bytes go
// into AUDO (the game's, or the file of the sound's audio group); MP3 files
// and streamed Ogg files are written beside the game file under their
// lower-cased name, which the runner looks them up by.
enum class SoundFormat { Wav, Ogg, Mp3 };
// How the audio engine plays an Ogg sound (its kind): streamed from its own
// file, decoded while it plays from memory, decoded whole at load.
enum OggMode : int { kOggModeStream = 100, kOggModeMemory = 102, kOggModeDecode = 103 };

struct Sound {
    std::string name;
    std::string file;    // as given in the manifest
    std::string source;  // the file read (joined to the manifest's folder)
    SoundFormat format = SoundFormat::Wav;
    std::vector<uint8_t> bytes;
    int kind = 0;  // default: 0 for WAV, 102 for Ogg, 3 (music) for MP3
    bool kindGiven = false;
    int ogg = kOggModeMemory;  // another mode sets the kind
    std::string group;   // an audio group's name; empty: the default group
    SourcePlace groupPlace;
    int groupIndex = 0;  // resolved
    float volume = 1, pan = 0;
    bool preload = true;
    int effects = 0;
    SourcePlace place;
};

// The name a sound's file is stored under: its name without folders
// (lower-cased for MP3 music, and with spaces as '_' for a streamed Ogg
// file, as the runner finds bundled files).
std::string Pack_SoundFileName(const Sound& sound);
// A streamed Ogg sound: written beside the game, not into AUDO.
bool Pack_SoundIsStreamed(const Sound& sound);
// A named image: a PNG file packed onto a texture page, its transparent
// margin cropped into the entry's offsets and crop size.
struct Image {
    std::string name;
    std::string file;  // joined to the manifest's folder
    bool crop = true;
    SourcePlace place;
    // Pixels given in memory (RGBA, rows top first) instead of a file: the
    // frames of a sprite's strip.
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
};

// Vector sprites (kind 1): the vector data of a file, or a description the
// packer turns into vector data. Lengths are in pixels; colours are colour
// words (red in the low byte, alpha on top).
struct VectorFillDesc {
    uint32_t colour = 0xFFFFFFFF;      // solid
    std::string gradient;              // "linear" or "radial": a gradient
    std::vector<std::pair<int, uint32_t>> stops;  // (ratio 0..255, colour)
    float from[2] = {0, 0}, to[2] = {1, 0};        // linear: where positions 0 and 255 lie
    float centre[2] = {0, 0};
    float radius = 1;                               // radial: where position 255 lies
    int bitmap = -1;                   // a bitmap fill: the bitmap's shape index
    float at[2] = {0, 0};              // where the bitmap's top-left pixel lies
    float scale[2] = {1, 1};           // pixels a bitmap pixel covers
    bool repeat = true;
};
struct VectorPolygonDesc {
    std::vector<std::pair<float, float>> points;  // a convex polygon
    int fill = 0;                      // index in the shape's fills, -1 none
    int line = -1;                     // index in the shape's lines, -1 none
    float lineWidth = 1;
};
// A shape (fills, line colours, polygons), a bitmap (a PNG, JPEG or GIF file,
// or raw pixels) or, with neither, an empty entry.
struct VectorShapeDesc {
    std::vector<VectorFillDesc> fills;
    std::vector<uint32_t> lines;
    std::vector<VectorPolygonDesc> polygons;
    std::string bitmapFile;            // joined to the manifest's folder
    int width = 0, height = 0;         // raw pixels
    std::vector<uint32_t> pixels;
    SourcePlace place;
};
struct VectorPlacementDesc {
    bool present = true;
    int shape = 0;
    int depth = 1;
    int clipDepth = 0;
    float matrix[6] = {1, 0, 0, 0, 1, 0};  // a c tx b d ty; tx, ty in pixels
    int multiply[4] = {256, 256, 256, 256};
    int add[4] = {0, 0, 0, 0};
};
struct VectorFrameDesc {
    std::vector<VectorPlacementDesc> placements;
};

// A sprite: frames from images (by name) or a strip (a PNG cut into equal
// frames across), all of one size. The box is computed as the runner does
// unless manual; precise sprites carry masks from the frames' alpha, one
// per frame or one shared by all.
enum SpriteBBoxMode : int { SB_AUTOMATIC = 0, SB_FULL = 1, SB_MANUAL = 2 };
struct Sprite {
    std::string name;
    std::vector<std::string> frames;  // image names
    std::vector<SourcePlace> framePlaces;  // where each is named
    std::string strip;                // a PNG file, joined to the manifest's folder
    int stripFrames = 1;
    int originX = 0, originY = 0;
    int bboxMode = SB_AUTOMATIC;
    int bbox[4] = {0, 0, 0, 0};       // left, top, right, bottom (manual)
    bool precise = false;
    bool sharedMask = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    // A skeleton sprite: its skeleton text, atlas text and page image files
    // (all three, or none).
    std::string skeletonData, skeletonAtlas, skeletonImage;
    SourcePlace place;
    // Vector sprites (vector_sprites): the data of a file as they are, or
    // shapes and frames.
    bool vector = false;
    std::string vectorFile;  // joined to the manifest's folder
    std::vector<VectorShapeDesc> shapes;
    std::vector<VectorFrameDesc> vectorFrames;
};

// The vector data of a described vector sprite (shapes triangulated, with
// fringe edges and unit outward offsets; masks of its frames when precise).
// Bitmap files are read from files.
bool Pack_VectorData(FileSource& files, const Sprite& sprite, std::vector<uint8_t>* data,
                     std::vector<Diagnostic>* errors);

// A background asset: one image.
struct BackgroundAsset {
    std::string name;
    std::string image;  // an image's name
    SourcePlace imagePlace;
    bool transparent = false;
    bool smooth = false;
    bool preload = true;
    SourcePlace place;
};

// One glyph of a font given by hand: its rectangle on the font's image
// (from the top of the line), its advance and the offset of its quad from
// the pen.
struct FontGlyph {
    int character = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int shift = 0, offset = 0;
};

// A font (FONT): a font file of the game folder or a system font by family
// name, rendered with FreeType onto an image of glyphs; or glyphs given by
// hand on an image of the game.
struct Font {
    std::string name;
    std::string file;    // joined to the manifest's folder
    std::string system;  // a family name of the system's fonts
    std::string face;    // the face name written; empty: the family's
    int size = 12;
    bool bold = false, italic = false;
    int first = 32, last = 127;
    float scaleX = 1, scaleY = 1;
    std::string image;   // glyphs by hand: an image's name
    SourcePlace imagePlace;
    std::vector<FontGlyph> glyphs;
    SourcePlace place;
};

// A texture-page entry given whole (22-byte TPAG record). Sizes of -1 take
// their defaults: crop size the source size, frame size offset + crop size,
// page the entry's own page.
struct PageEntry {
    std::string name;  // empty: not named
    int x = 0, y = 0, width = -1, height = -1;
    int xOffset = 0, yOffset = 0;
    int cropWidth = -1, cropHeight = -1;
    int frameWidth = -1, frameHeight = -1;
    int page = -1;
    SourcePlace place;
};

// A texture page given exactly: a file stored as it is ("png", any bytes)
// or a PNG converted to "RAW " data (kind 0 RGBA, 1 4-4-4-4).
enum PageFormat : int { PF_PNG = 0, PF_RAW = 1 };
struct TexturePage {
    std::string file;  // joined to the manifest's folder
    int format = PF_PNG;
    int rawKind = 0;
    bool mayHalve = false;
    std::vector<PageEntry> entries;
    SourcePlace place;
};

// Extension packages (EXTN): functions game code calls by name, each file
// of a kind (4 platform-native: methods of the package's class; 1 native
// library and 2 script source: calls yield 0 on this runner).
struct ExtensionFunction {
    std::string name;
    std::string external;   // empty: the name
    bool anyArgs = false;   // any count; else args
    std::vector<int> args;  // kinds: 1 string, 2 real
    int returns = 2;
    int id = -1;            // -1: numbered by the packer
    SourcePlace place;
};

struct ExtensionFile {
    std::string name;
    int kind = 4;
    std::string init, final;  // function or script names, empty: none
    SourcePlace initPlace, finalPlace;
    std::vector<ExtensionFunction> functions;
    SourcePlace place;
};

struct ExtensionPackage {
    std::string name;
    std::string className;
    std::string tag;  // empty: none
    std::vector<ExtensionFile> files;
    SourcePlace place;
};

// A file of the game folder copied beside the game file (included_files),
// under the name the runner looks it up by.
struct IncludedFile {
    std::string name;    // relative to the game file's folder
    std::string source;  // the file read
    std::vector<uint8_t> bytes;
    SourcePlace place;   // the manifest's entry
};

// A folder included_files names (joined to the game folder): the next pack
// would include whatever is written inside it.
struct IncludedFolder {
    std::string path;
    SourcePlace place;  // the manifest's entry
};

struct Options {
    bool fullScreen = false;
    bool newAudio = false;
    bool showCursor = true;
    bool changeDisplay = false;
    bool errorsAbort = false;
    bool strictVariables = false;
    uint32_t windowColour = 0xFFFFFF;
    int versionMajor = -1, versionMinor = -1;  // -1: no constant written
    std::vector<Constant> constants;
};

struct Game {
    std::string name = "game";
    std::string displayName;  // empty: the name
    std::string config = "Default";
    int gameId = 0;
    int headerVersion = 14;  // selects the header, OBJT and ROOM layouts
    bool debugger = false;   // the header allows the remote debugger (byte 0 clear)
    int windowWidth = 640, windowHeight = 480;
    uint32_t windowFlags = 0;
    int debuggerPort = 0;
    Options options;
    std::vector<Script> scripts;
    std::vector<Object> objects;
    std::vector<Room> rooms;          // the room order unless roomOrder is given
    std::vector<std::string> roomOrder;
    SourcePlace roomOrderPlace;
    std::vector<SourcePlace> roomOrderPlaces;  // of each name
    std::vector<Path> paths;
    std::vector<Timeline> timelines;
    std::vector<Shader> shaders;
    std::vector<Sound> sounds;
    std::vector<Sprite> sprites;
    std::vector<Sprite> vectorSprites;  // indexed after sprites
    std::vector<BackgroundAsset> backgrounds;
    std::vector<Font> fonts;
    std::vector<int> fontCharacters;  // the FONT chunk's 256 character codes; empty: each its own index
    std::vector<std::string> audioGroups;  // group 0 first; empty: no AGRP chunk
    SourcePlace audioGroupsPlace;
    std::vector<Image> images;              // packed onto pages after texturePages
    std::vector<TexturePage> texturePages;  // TXTR pages 0.., TPAG entries first
    int texturePageSize = 1024;             // the largest page images are packed onto
    bool pagesMayHalve = false;             // packed pages may be halved on the device
    std::vector<ExtensionPackage> extensions;
    std::vector<IncludedFile> includedFiles;
    std::vector<IncludedFolder> includedFolders;
    // The folder the game's files are read from (the default output's
    // folder, whose files the bundled files must not replace).
    std::string folder = ".";
};

enum class CodeMode { Source, Compiled };

struct PackSettings {
    CodeMode mode = CodeMode::Source;
    // Source mode: compile every piece of code to check it, so errors show
    // at pack time with file and line (off: store it unchecked, e.g. to test
    // the runner's own compile errors).
    bool check = true;
    // Write the debug symbols: where each piece of code stands in the game's
    // files, and in compiled mode the line tables and source texts.
    bool debugSymbols = true;
    // Where the game's files are read from; null: the disk
    // (pack/PackFiles.h).
    FileSource* files = nullptr;

    // files, or the disk.
    FileSource& Files() const;
};

// One chunk of the written file.
struct ChunkInfo {
    std::string tag;
    uint32_t offset = 0;  // of the chunk header
    uint32_t length = 0;  // of the payload
};

// A file written beside the game data file: what it is (for messages),
// where the manifest asks for it, and the file it copies (empty: made by
// the packer). A copy whose place is its source is left as it is.
enum class BundleRole { Asset, AudioGroup, Options, Extension };
struct BundledFile {
    std::string name;  // relative to the game file's folder
    std::vector<uint8_t> bytes;
    BundleRole role = BundleRole::Asset;  // Asset: a sound's file or an included file
    std::string what;                        // "the file of sound snd_a"
    std::string source;
    SourcePlace place;
};

struct PackOutput {
    std::vector<uint8_t> data;          // the game data file
    std::vector<uint8_t> debugSymbols;  // the ".vxdebug" file, empty when none
    std::vector<ChunkInfo> chunks;
    std::string contents;               // "2 rooms, 1 object, 3 scripts"
    std::vector<BundledFile> files;     // MP3 music, streamed Ogg files, audio group files, included
                                        // files; options.ini and extension libraries (PackFolder)
    std::vector<std::string> inputs;    // every file read, as opened: never written over
    // The game folder: a file in it that no pack of the game wrote is never
    // replaced by a file beside the game.
    std::string folder;
    std::vector<IncludedFolder> includedFolders;  // nothing is written inside them
    // What is very likely wrong but packs: names read and never assigned that
    // are near a resource's, unclosed strings that still compile, audio
    // engine functions while the options choose the older sound layer,
    // resources' names in quotes where a built-in takes the resource.
    std::vector<Diagnostic> warnings;
};

// Packs a folder holding game.json; its options.ini and extension libraries
// (FOLDER/extensions/*.so) go beside the game file, the libraries in
// "extensions". Files are named in diagnostics by their path joined to
// folder ("." adds nothing). Every file is read through settings.files,
// and the files beside the game are checked against one another and
// against the game's own files (docs/PACKER.md, "Files read and written").
bool PackFolder(const std::string& folder, const PackSettings& settings, PackOutput* out,
                std::vector<Diagnostic>* errors);
// Packs manifest text; "file" code is looked up under baseDir. manifestName
// names the text in messages.
bool PackManifest(const std::string& json, const PackSettings& settings, PackOutput* out,
                  std::vector<Diagnostic>* errors, const std::string& baseDir = ".",
                  const std::string& manifestName = "game.json");
// Reads a manifest into a Game without packing it.
bool ReadManifest(const std::string& json, const std::string& baseDir, const std::string& manifestName, Game* game,
                  std::vector<Diagnostic>* errors, FileSource* files = nullptr);
// Packs a Game.
bool PackGame(const Game& game, const PackSettings& settings, PackOutput* out, std::vector<Diagnostic>* errors);

// What WriteOutput did.
struct WriteReport {
    std::string debugPath;         // the debug symbols written, "" when none
    uint64_t gameBytes = 0;        // the size of the game file written
    std::string removedDebugPath;  // the debug symbols of an earlier pack removed (none written), or ""
    bool errorAtEntry = false;     // the error starts with the manifest entry's file:line:column
};

// Writes the game file to path and, beside it, the debug symbols when there
// are any (at GameFile_DebugSymbolsPath(path)) and the bundled files; the
// game file's missing folders are made. Everything goes beneath the game
// file's folder, opened and locked once (a second pack into it is refused;
// a file system without locks is written unlocked): the folders on the way
// are opened name by name from it, following a link only while it stays
// beneath it. Only the folders of one output at a time stay open (and the
// folder the missing ones were made from, and those of outputs beneath
// another file system mounted on the way), so the descriptors a pack holds
// are bounded by how deep its outputs lie, not by how many folders they lie
// in (the soft limit on open files is raised to that bound when it is
// lower, as far as the hard one allows). Every target
// is checked first: false with a message, nothing written, when an output
// would go through a link leading out, over a file of out.inputs (a copy
// that is its own source is left as it is), over another output, a folder,
// a device, a FIFO or a link to one of them; inside an included folder; or,
// in the game folder, over a file that no earlier pack wrote there (the
// game file's record, docs/PACKER.md, lists those) unless it holds the very
// bytes. Then every file is written to a temporary file in its folder and
// moved into the game file's folder (one under another file system mounted
// on the way stays in its folder, held open), and only when all are
// complete are they renamed into place, each through its folder opened
// again by name and found to be the one written into, the game file last (a
// link there is replaced, never written through). A failure before the
// renames, a folder found changed, or SIGINT, SIGTERM or SIGHUP in
// tarnwick-pack (Pack_RemoveTemporaries), removes the temporary files left
// (through the folder they lie in) and the folders made (a folder only when
// it is empty and no other pack holds its lock, reached by its names from a
// folder held open without following a link) and leaves what was there
// as it was; a rename that fails midway leaves the outputs renamed before
// it in place (the message says so). Without
// debug symbols, those an earlier pack wrote at the debug symbols' name are
// removed once the game file is in place, unless they are a file the game
// is made from or an output of this pack. One WriteOutput runs at a time in
// a process: the sets of temporary files are linked without a lock.
bool WriteOutput(const PackOutput& out, const std::string& path, std::string* error, WriteReport* report = nullptr);

// Removes the temporary files WriteOutput is writing and the folders it
// made, each through a folder it holds open and never through a link:
// async-signal-safe, for a SIGINT, SIGTERM or SIGHUP handler that then ends
// the process.
void Pack_RemoveTemporaries();

// A test hook: WriteOutput waits this many seconds between writing its
// temporary files and renaming them into place, or, given a path, until a
// file appears there.
constexpr const char* kTestWritePauseVariable = "TW_TEST_PACK_WRITE_PAUSE";

// The manifest's reference as Markdown: every key of every table with its
// value, its default and the event names (docs/PACKER.md holds it).
std::string Pack_ManifestDoc();

// base joined with path: path itself when it is absolute or base is "." or
// empty.
std::string Pack_JoinPath(const std::string& base, const std::string& path);

}  // namespace twpack
