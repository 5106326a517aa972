// The line list of one text layout: a buffer of 16-bit units that the list
// owns and the start of each line inside it, in text order. Every line is
// NUL-terminated inside the buffer. Lines are kept as positions, so the
// buffer may grow (a break inserted into a long word) while lines already
// made stay valid.
#pragma once

#include <vector>

#include "Base/Types.h"

class TStringList {
public:
    // Releases the lines and the buffer.
    void Clear()
    {
        m_Buffer.clear();
        m_Starts.clear();
    }
    int Count() const { return (int)m_Starts.size(); }
    // Line i (0-based), NUL-terminated; null outside the list.
    const u16* Line(int i) const
    {
        return i >= 0 && i < Count() ? m_Buffer.data() + m_Starts[(size_t)i] : nullptr;
    }
    // The buffer the lines point into (the layout fills it).
    std::vector<u16>& Buffer() { return m_Buffer; }
    // Adds the line that starts at unit start of the buffer.
    void Add(int start) { m_Starts.push_back(start); }

private:
    std::vector<u16> m_Buffer;
    std::vector<int> m_Starts;
};
