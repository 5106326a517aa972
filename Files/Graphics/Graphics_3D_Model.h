// 3D models: lists of drawing commands (primitive begin and end, the nine
// kinds of vertex, the six shapes) that game code builds once, saves to and
// loads from a text file, and draws at a position with a texture.
//
// The first draw with a texture value replays the commands through the
// primitive builder (Graphics_3D.h) into a new recorder for that value;
// later draws with it draw the recorder, recoloured when the draw colour
// changed. Commands added after a model was drawn with a texture do not
// reach that texture's recorder until the model is cleared.
//
// Models are numbered by their slot in one table, g_Models, reset by
// GR_Model_Reset. Every operation ignores an id that names no model.
//
// The file (text, lines ended by '\n'): "100"; the command count; per
// command its kind ("%d") and ten values (" %10.4f" each; integer fields
// written as numbers too).
#pragma once

#include "Base/Types.h"

class GraphicsRecorder;

enum D3DModelCommandKind : s32 {
    MC_PrimitiveBegin = 0,
    MC_PrimitiveEnd = 1,
    MC_Vertex = 2,
    MC_VertexColour = 3,
    MC_VertexTexture = 4,
    MC_VertexTextureColour = 5,
    MC_VertexNormal = 6,
    MC_VertexNormalColour = 7,
    MC_VertexNormalTexture = 8,
    MC_VertexNormalTextureColour = 9,
    MC_Block = 10,
    MC_Cylinder = 11,
    MC_Cone = 12,
    MC_Ellipsoid = 13,
    MC_Wall = 14,
    MC_Floor = 15,
};
constexpr int kModelCommandKinds = 16;
constexpr int kModelCommandValues = 10;
constexpr const char* kModelFileFormat = "100";

// A value is a float, or an integer for the fields the layout marks.
union D3DModelValue {
    float f;
    s32 i;
};

struct D3DModelCommand {
    s32 kind;
    D3DModelValue values[kModelCommandValues];  // unused values are 0
};

// The values of each kind, in order, one letter each: 'f' a float, 'r' a
// whole number kept as a float (the primitive type), 'i' an integer
// (colours, step counts), 'b' an integer 0 or 1 (the closed flag).
extern const char* const kModelCommandLayouts[kModelCommandKinds];

struct D3DModel {
    int count;
    int capacity;
    D3DModelCommand* commands;     // memory-manager block, in order of addition
    GraphicsRecorder* head;        // one recorder per texture value drawn with
    GraphicsRecorder* tail;
    int recorderCount;
};

struct ModelTable {
    D3DModel** models;             // null for a destroyed model's slot
    int count;
    int capacity;
};
extern ModelTable g_Models;

// Destroys every model and empties the table.
void GR_Model_Reset();

// The id of a new empty model: the first empty slot, else a new one.
int GR_Model_Create();
D3DModel* GR_Model_Get(int id);
void GR_Model_Destroy(int id);
// Removes all commands and recorders.
void GR_Model_Clear(int id);
// Appends a command (zero-filled past what its kind uses).
void GR_Model_AddCommand(int id, const D3DModelCommand& command);
// Draws the model translated by x, y, z with a texture value (-1: none).
void GR_Model_Draw(int id, s64 texture, float x, float y, float z);

// Writes the model file at a full path in the save area; false when it
// cannot be written.
bool GR_Model_Save(int id, const char* path);
// Clears the model, then reads the file at a full path: false when it
// cannot be read or does not start with the line "100". Missing numbers of
// a command line read as 0; a file with fewer command lines than its count
// keeps the commands it holds.
bool GR_Model_Load(int id, const char* path);
// The same over the file's bytes.
bool GR_Model_LoadText(int id, const u8* text, int size);
