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

uint32_t NameList::Walk(const std::string& q, size_t within) const
{
    const size_t m = q.size();
    const size_t width = 2 * within + 1;
    const uint8_t far = (uint8_t)(within + 1);
    uint32_t best = kNone;
    uint8_t bestDistance = far;
    // A name ending at a node of depth i with row r: its distance is the
    // cell of the whole word.
    auto consider = [&](uint32_t node, size_t depth, const uint8_t* r) {
        uint32_t name = m_Nodes[node].name;
        if (name == kNone || m + within < depth || depth + within < m) return;
        uint8_t d = r[m + within - depth];
        if (d < bestDistance || (d < far && d == bestDistance && name < best)) {
            best = name;
            bestDistance = d;
        }
    };

    if (m_Rows.size() < width) m_Rows.resize(width);
    for (size_t k = 0; k < width; ++k)
        m_Rows[k] = k >= within && k - within <= m ? (uint8_t)(k - within) : far;  // the word's first bytes, inserted
    consider(0, 0, m_Rows.data());
    m_Stack.clear();
    m_Stack.push_back(Step{0, 0, m_Nodes[0].firstChild, false});
    m_RowLeast.assign(1, 0);
    while (!m_Stack.empty()) {
        // The next child of the deepest node: first the one that follows
        // the word, which tends to find the best name early.
        Step& s = m_Stack.back();
        const size_t depth = s.depth + 1;
        const bool follows = s.depth < m;
        const unsigned char want = follows ? (unsigned char)q[s.depth] : 0;
        uint32_t child = kNone;
        if (!s.preferredDone) {
            s.preferredDone = true;
            if (follows)
                for (uint32_t c = m_Nodes[s.node].firstChild; c != kNone && child == kNone; c = m_Nodes[c].nextSibling)
                    if (m_Nodes[c].byte == want) child = c;
        }
        while (child == kNone && s.next != kNone) {
            uint32_t c = s.next;
            s.next = m_Nodes[c].nextSibling;
            if (!follows || m_Nodes[c].byte != want) child = c;
        }
        if (child == kNone) {
            m_Stack.pop_back();
            continue;
        }
        // Nothing below can do better than the parent's smallest cell: left
        // when that is past the best, or equal to it with only later names.
        uint8_t parentLeast = m_RowLeast[s.depth];
        if (parentLeast > bestDistance || (parentLeast == bestDistance && m_Nodes[child].least >= best)) continue;

        if (m_Rows.size() < (depth + 1) * width) m_Rows.resize((depth + 1) * width);
        if (m_Path.size() < depth) m_Path.resize(depth);
        if (m_RowLeast.size() <= depth) m_RowLeast.resize(depth + 1);
        const unsigned char b = m_Nodes[child].byte;
        m_Path[depth - 1] = b;
        uint8_t* row = &m_Rows[depth * width];
        const uint8_t* up = &m_Rows[(depth - 1) * width];
        const uint8_t* up2 = depth >= 2 ? &m_Rows[(depth - 2) * width] : nullptr;
        const unsigned char before = depth >= 2 ? m_Path[depth - 2] : 0;
        uint8_t least = far;
        for (size_t k = 0; k < width; ++k) {
            // Cell k: the word's first j bytes.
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
                v = std::min(v, (uint8_t)(up[k] + ((unsigned char)q[j - 1] != b ? 1 : 0)));
                if (up2 != nullptr && j >= 2 && (unsigned char)q[j - 1] == before && (unsigned char)q[j - 2] == b)
                    v = std::min(v, (uint8_t)(up2[k] + 1));
                v = std::min(v, far);
            }
            row[k] = v;
            least = std::min(least, v);
        }
        if (least >= far) continue;
        consider(child, depth, row);
        m_RowLeast[depth] = least;
        m_Stack.push_back(Step{child, (uint32_t)depth, m_Nodes[child].firstChild, false});
    }
    return best;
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
