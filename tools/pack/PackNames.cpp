// The nearest known name to a misspelt one, found in a prefix tree of the
// known names with a banded edit-distance row per level.
//
// A walk looks for names within a distance w. Row i holds the distances
// from the first i bytes of a name to the prefixes of the word, only for
// the prefixes within w bytes of i long: cell k stands for the first
// i - w + k bytes of the word. A distance over w is only ever "too far"
// (w + 1), so the band loses nothing that matters. The smallest cell of a
// row never shrinks further down the tree, which is what lets a branch be
// left.
#include "pack/PackNames.h"

#include <algorithm>

namespace twpack {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

unsigned char Fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? (unsigned char)(c - 'A' + 'a') : c;
}

}  // namespace

NameList::NameList(std::vector<std::string> names) : m_Names(std::move(names)) {}

void NameList::Build() const
{
    m_Nodes.assign(1, Node{kNone, kNone, kNone, kNone, 0});
    for (uint32_t i = 0; i < (uint32_t)m_Names.size(); ++i) {
        uint32_t at = 0;
        m_Nodes[0].least = std::min(m_Nodes[0].least, i);
        for (char ch : m_Names[i]) {
            unsigned char c = Fold((unsigned char)ch);
            uint32_t child = m_Nodes[at].firstChild;
            while (child != kNone && m_Nodes[child].byte != c) child = m_Nodes[child].nextSibling;
            if (child == kNone) {
                child = (uint32_t)m_Nodes.size();
                m_Nodes.push_back(Node{kNone, m_Nodes[at].firstChild, kNone, i, c});
                m_Nodes[at].firstChild = child;
            }
            at = child;
        }
        if (m_Nodes[at].name == kNone) m_Nodes[at].name = i;
    }
    m_Built = true;
}

std::string NameList::Nearest(const std::string& word) const
{
    if (m_Names.empty()) return "";
    if (!m_Built) Build();
    std::string folded(word);
    for (char& c : folded) c = (char)Fold((unsigned char)c);
    // Most typos are one edit: a walk for each distance up to the limit,
    // each far cheaper than the next, until one finds a name.
    const size_t limit = word.size() < 5 ? 1 : word.size() < 9 ? 2 : 3;
    for (size_t within = 1; within <= limit; ++within) {
        uint32_t best = Walk(folded, within);
        if (best != kNone) return m_Names[best];
    }
    return "";
}

// One walk: the word, the distance bound, and the best name so far.
struct NameList::Query {
    const unsigned char* q;  // the word's m bytes
    size_t m;
    size_t within;
    size_t width;  // cells a row
    uint8_t far;   // within + 1: too far
    uint32_t best;
    uint8_t bestDistance;

    Query(const std::string& word, size_t w)
        : q((const unsigned char*)word.data()), m(word.size()), within(w), width(2 * w + 1), far((uint8_t)(w + 1)),
          best(kNone), bestDistance(far)
    {
    }
};

uint32_t NameList::Walk(const std::string& q, size_t within) const
{
    Query w(q, within);
    FirstRow(w);
    Consider(&w, 0, 0);
    m_Stack.assign(1, Step{0, 0, m_Nodes[0].firstChild, false});
    m_RowLeast.assign(1, 0);
    while (!m_Stack.empty()) {
        Step& s = m_Stack.back();
        uint32_t child = NextChild(&s, w);
        if (child == kNone) {
            m_Stack.pop_back();
            continue;
        }
        // Nothing below can do better than the parent's smallest cell: left
        // when that is past the best, or equal to it with only later names.
        uint8_t parentLeast = m_RowLeast[s.depth];
        if (parentLeast > w.bestDistance || (parentLeast == w.bestDistance && m_Nodes[child].least >= w.best)) continue;
        const size_t depth = s.depth + 1;
        uint8_t least = FillRow(w, depth, m_Nodes[child].byte);
        if (least >= w.far) continue;
        Consider(&w, child, depth);
        m_RowLeast[depth] = least;
        m_Stack.push_back(Step{child, (uint32_t)depth, m_Nodes[child].firstChild, false});
    }
    return w.best;
}

inline void NameList::FirstRow(const Query& w) const
{
    if (m_Rows.size() < w.width) m_Rows.resize(w.width);
    for (size_t k = 0; k < w.width; ++k)
        m_Rows[k] = k >= w.within && k - w.within <= w.m ? (uint8_t)(k - w.within) : w.far;
}

inline uint32_t NameList::NextChild(Step* s, const Query& w) const
{
    const bool follows = s->depth < w.m;
    const unsigned char want = follows ? w.q[s->depth] : 0;
    if (!s->preferredDone) {
        s->preferredDone = true;
        if (follows)
            for (uint32_t c = m_Nodes[s->node].firstChild; c != kNone; c = m_Nodes[c].nextSibling)
                if (m_Nodes[c].byte == want) return c;
    }
    while (s->next != kNone) {
        uint32_t c = s->next;
        s->next = m_Nodes[c].nextSibling;
        if (!follows || m_Nodes[c].byte != want) return c;
    }
    return kNone;
}

// Cell k of row i stands for the word's first j = i - within + k bytes: the
// least of the name's last byte left over (row i - 1, the same j: cell
// k + 1), the word's (cell k - 1), both matched or changed (row i - 1, cell
// k) and both last two swapped (row i - 2, cell k).
inline uint8_t NameList::FillRow(const Query& w, size_t depth, unsigned char b) const
{
    const unsigned char* q = w.q;
    const size_t m = w.m, within = w.within, width = w.width;
    const uint8_t far = w.far;
    if (m_Rows.size() < (depth + 1) * width) m_Rows.resize((depth + 1) * width);
    if (m_Path.size() < depth) m_Path.resize(depth);
    if (m_RowLeast.size() <= depth) m_RowLeast.resize(depth + 1);
    m_Path[depth - 1] = b;
    uint8_t* row = &m_Rows[depth * width];
    const uint8_t* up = &m_Rows[(depth - 1) * width];
    const uint8_t* up2 = depth >= 2 ? &m_Rows[(depth - 2) * width] : nullptr;
    const unsigned char before = depth >= 2 ? m_Path[depth - 2] : 0;
    uint8_t least = far;
    for (size_t k = 0; k < width; ++k) {
        if (depth + k < within || depth + k - within > m) {
            row[k] = far;
            continue;
        }
        const size_t j = depth + k - within;
        uint8_t v = far;
        if (j == 0) {
            v = (uint8_t)std::min<size_t>(depth, far);
        } else {
            if (k + 1 < width) v = (uint8_t)(up[k + 1] + 1);
            if (k >= 1) v = std::min(v, (uint8_t)(row[k - 1] + 1));
            v = std::min(v, (uint8_t)(up[k] + (q[j - 1] != b ? 1 : 0)));
            if (up2 != nullptr && j >= 2 && q[j - 1] == before && q[j - 2] == b)
                v = std::min(v, (uint8_t)(up2[k] + 1));
            v = std::min(v, far);
        }
        row[k] = v;
        least = std::min(least, v);
    }
    return least;
}

// Its distance is the cell of the whole word.
inline void NameList::Consider(Query* w, uint32_t node, size_t depth) const
{
    const size_t m = w->m;
    uint32_t name = m_Nodes[node].name;
    if (name == kNone || m + w->within < depth || depth + w->within < m) return;
    uint8_t d = m_Rows[depth * w->width + m + w->within - depth];
    if (d < w->bestDistance || (d < w->far && d == w->bestDistance && name < w->best)) {
        w->best = name;
        w->bestDistance = d;
    }
}

std::string Pack_Suggest(const std::string& near)
{
    return near.empty() ? "" : "; did you mean " + near + "?";
}

std::string Pack_DidYouMean(const std::string& name, const NameList& names)
{
    return Pack_Suggest(names.Nearest(name));
}

std::string Pack_NoneNamed(const std::string& kind, const std::string& name, const NameList& names,
                           const std::string& among)
{
    return "no " + kind + " named " + name + (among.empty() ? "" : " in " + among) + Pack_DidYouMean(name, names);
}

}  // namespace twpack
