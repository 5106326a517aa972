// Suggestions for names that name nothing: the nearest known name of the
// kind, and the sentences that carry it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace twpack {

// The names a misspelt name is looked up among, in the order given. Made
// once per list and asked for every misspelt name: the first question
// builds a prefix tree of the names (ASCII letters lower-cased), which
// every later one walks with a distance row per level, leaving a branch
// once no name below it can be near enough or better than the best found.
class NameList {
public:
    NameList() = default;
    explicit NameList(std::vector<std::string> names);

    // The nearest name to word, when it is near enough to be a likely
    // typo: within one edit of a word under 5 bytes, two under 9, else
    // three. An edit inserts, deletes or changes a byte or swaps two
    // adjacent ones; ASCII case counts nothing. Of names equally near, the
    // first in the list. "" when none is near enough.
    std::string Nearest(const std::string& word) const;

private:
    struct Node {
        uint32_t firstChild, nextSibling;
        uint32_t name;   // the first name that ends here, or kNone
        uint32_t least;  // the first name that ends here or below
        unsigned char byte;
    };
    struct Query;
    struct Step {
        uint32_t node, depth, next;
        bool preferredDone;
    };
    void Build() const;
    // The first name nearest to the folded word q within distance within,
    // or kNone.
    uint32_t Walk(const std::string& q, size_t within) const;
    // Row 0: the word's first bytes inserted.
    void FirstRow(const Query& w) const;
    // The next child of s's node to walk (kNone: none left): first the one
    // that follows the word, which tends to find the best name early.
    uint32_t NextChild(Step* s, const Query& w) const;
    // Row depth, for a path whose last byte is b, from the rows above it;
    // its smallest cell.
    uint8_t FillRow(const Query& w, size_t depth, unsigned char b) const;
    // The name ending at node, at depth, when nearer than the best so far.
    void Consider(Query* w, uint32_t node, size_t depth) const;

    std::vector<std::string> m_Names;
    mutable bool m_Built = false;
    mutable std::vector<Node> m_Nodes;  // m_Nodes[0]: the root
    // Reused by every question: distance rows (one per level) and their
    // smallest cells, the path's bytes and the walk's stack.
    mutable std::vector<uint8_t> m_Rows, m_RowLeast;
    mutable std::vector<unsigned char> m_Path;
    mutable std::vector<Step> m_Stack;
};

// The names an index is keyed by, in its order.
template <typename Index>
NameList Pack_KeysOf(const Index& index)
{
    std::vector<std::string> names;
    names.reserve(index.size());
    for (const auto& entry : index) names.push_back(entry.first);
    return NameList(std::move(names));
}

// "; did you mean spr_player?" for a near name, "" for none: the one way
// a message suggests a name.
std::string Pack_Suggest(const std::string& near);
// The suggestion for name among names.
std::string Pack_DidYouMean(const std::string& name, const NameList& names);
// What a message about a name that names nothing of its kind says: "no
// sprite named spr_playr; did you mean spr_player?"; among, when given,
// says where the names of the kind are listed ("no audio group named musik
// in audio_groups; ...").
std::string Pack_NoneNamed(const std::string& kind, const std::string& name, const NameList& names,
                           const std::string& among = "");

}  // namespace twpack
