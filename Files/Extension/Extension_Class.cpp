/*
 * Constructors and lookups of the extension records. Both resize helpers keep the records in
 * unique_ptr vectors, so shrinking a list destroys the dropped records.
 */
#include "Extension/Extension_Class.h"

#include <cstdio>

#include "Base/Random.h"

namespace {

template <typename T>
void Resize(std::vector<std::unique_ptr<T>>* items, int n)
{
    // An n of -3 counts as 0 and empties the list; growing keeps the existing records in place.
    size_t count = n > 0 ? (size_t)n : 0;
    if (items->size() > count) items->resize(count);
    while (items->size() < count) items->push_back(std::make_unique<T>());
}

}  // namespace

CExtensionFunction::CExtensionFunction()
{
    // Positions that no record sets therefore read as reals.
    for (int& k : m_ArgKinds) k = EXTENSION_KIND_REAL;
}

int CExtensionFunction::ArgKind(int i) const
{
    return i >= 0 && i < EXTENSION_MAX_ARGUMENTS ? m_ArgKinds[i] : EXTENSION_KIND_REAL;
}

void CExtensionFunction::SetArgKind(int i, int kind)
{
    if (i >= 0 && i < EXTENSION_MAX_ARGUMENTS) m_ArgKinds[i] = kind;
}

void CExtensionFile::ResizeFunctions(int n)
{
    Resize(&functions, n);
}

CExtensionPackage::CExtensionPackage()
{
    char text[32];
    std::snprintf(text, sizeof text, "temp%u", Random_Int(999));
    tag = text;
}

void CExtensionPackage::ResizeFiles(int n)
{
    Resize(&files, n);
}

CExtensionFunction* CExtensionPackage::FindFunction(const char* wanted, bool callableOnly) const
{
    if (wanted == nullptr || wanted[0] == '\0') return nullptr;
    // With callableOnly, functions with out-of-range ids, such as the default -1, are passed over.
    for (const auto& file : files)
        for (const auto& fn : file->functions)
            if ((!callableOnly || fn->IdInRange()) && fn->name == wanted) return fn.get();
    return nullptr;
}

CExtensionFunction* CExtensionPackage::FunctionWithId(int id) const
{
    for (const auto& file : files)
        for (const auto& fn : file->functions)
            if (fn->id == id) return fn.get();
    return nullptr;
}
