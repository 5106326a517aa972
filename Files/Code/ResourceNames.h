// Resource names for the compiler and the named constants: the name of an
// object, sprite, sound, room, ... stands for the resource's index.
//
// The resource tables belong to the game model and the asset areas; each
// fills its slot here with its lookup when its table exists. An empty slot
// finds nothing.
#pragma once

// In the order names are tried.
enum ResourceKind : int {
    RESOURCE_OBJECT,
    RESOURCE_SPRITE,
    RESOURCE_SOUND,       // sound of the older sound layer
    RESOURCE_AUDIO,       // sound asset of the audio engine
    RESOURCE_BACKGROUND,
    RESOURCE_PATH,
    RESOURCE_FONT,
    RESOURCE_TIMELINE,
    RESOURCE_SCRIPT,
    RESOURCE_ROOM,
    RESOURCE_SHADER,
    RESOURCE_KIND_COUNT
};

// The index of the resource named exactly name, or -1.
typedef int (*ResourceFindFunction)(const char* name);

// Installs the lookup of one kind of resource (null empties the slot).
void Resource_SetFinder(ResourceKind kind, ResourceFindFunction find);

// The lookup installed for a kind (null when none), so a tool that installs
// its own for a while can put the previous one back.
ResourceFindFunction Resource_GetFinder(ResourceKind kind);

// The index of the resource of that kind named name, or -1.
int Resource_Find(ResourceKind kind, const char* name);

// Tries every kind in order; the first that finds the name gives its index
// (and *kind when kind is given). -1 when none does.
int Resource_FindAny(const char* name, ResourceKind* kind = nullptr);
