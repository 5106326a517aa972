// The extension records of the game data: packages of files, each file
// declaring functions that game code calls by name (call id 500000 + the
// function's id) and naming an init and a final function.
#pragma once

#include <memory>
#include <string>
#include <vector>

// File kinds. Only platform-native functions are bound on this platform; the
// other kinds' calls yield real 0.
enum ExtensionFileKind : int {
    EXTENSION_FILE_LIBRARY = 1,  // a native library (offered to DLL_Define)
    EXTENSION_FILE_SCRIPT = 2,   // script source
    EXTENSION_FILE_NATIVE = 4,   // platform-native: methods of a native class
};

// Argument and return kinds: a string, anything else a real.
constexpr int EXTENSION_KIND_STRING = 1;
constexpr int EXTENSION_KIND_REAL = 2;

// How an id is called: through the external-function table, or as a method
// of an extension object.
enum ExtensionCallKind : int {
    EXTENSION_CALL_LIBRARY = 0,
    EXTENSION_CALL_PLATFORM = 2,
};

// The function kind that selects calling convention 0 of DLL_Define.
constexpr int EXTENSION_FUNCTION_KIND_CDECL = 12;

// Declared argument kinds kept per function.
constexpr int EXTENSION_MAX_ARGUMENTS = 16;
// Function ids outside 0..EXTENSION_MAX_ID stay out of the per-id tables and
// the name lookups.
constexpr int EXTENSION_MAX_ID = 65535;

class CExtensionPackage;

class CExtensionConstant {
public:
    std::string name;
    std::string value;
};

class CExtensionFunction {
public:
    CExtensionFunction();

    std::string name;          // what game code calls it by
    std::string externalName;  // platform-native: the selector's prefix
    int kind = 0;
    int id = -1;               // -1 until a record sets it
    int argCount = -1;         // -1: any
    int returnKind = EXTENSION_KIND_REAL;
    CExtensionPackage* package = nullptr;  // set by preparation

    // Positions of 16 or more read as a real and are not stored.
    int ArgKind(int i) const;
    void SetArgKind(int i, int kind);
    const int* ArgKinds() const { return m_ArgKinds; }
    bool IdInRange() const { return id >= 0 && id <= EXTENSION_MAX_ID; }

private:
    int m_ArgKinds[EXTENSION_MAX_ARGUMENTS];
};

class CExtensionFile {
public:
    std::string fileName;
    std::string initName;
    std::string finalName;
    int kind = 0;
    std::vector<std::unique_ptr<CExtensionFunction>> functions;
    std::vector<CExtensionConstant> constants;

    // Destroys the functions beyond n and appends default ones up to n (a
    // negative n counts as 0).
    void ResizeFunctions(int n);
};

class CExtensionPackage {
public:
    // The tag starts as "temp" and a number drawn from the engine's random
    // generator (one draw); the chunk reader replaces it.
    CExtensionPackage();

    std::string name;
    std::string tag;
    std::string className;  // the native class of its platform-native functions
    std::vector<std::unique_ptr<CExtensionFile>> files;

    // As CExtensionFile::ResizeFunctions, for the files.
    void ResizeFiles(int n);
    // The first function (files in order, functions in order) with that
    // name, passing over those whose id is out of range when callableOnly;
    // null when none. Functions without a name never match.
    CExtensionFunction* FindFunction(const char* name, bool callableOnly) const;
    // The first function with that id, or null.
    CExtensionFunction* FunctionWithId(int id) const;
};

// The tag of the maker's own package, which preparation drops.
constexpr char EXTENSION_MAKER_TAG[] = "VexaGames";
