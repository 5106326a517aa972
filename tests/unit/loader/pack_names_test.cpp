// The packer's name suggestions: the prefix-tree search gives what the
// plain search over every name gives (a full edit-distance table per name),
// word for word.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pack/PackNames.h"

namespace {

// The plain search: every name's distance in full, the first nearest kept.
size_t PlainDistance(const std::string& a, const std::string& b)
{
    auto lower = [](char c) { return (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    size_t n = a.size(), m = b.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

std::string PlainNearest(const std::string& word, const std::vector<std::string>& names)
{
    size_t limit = word.size() < 5 ? 1 : word.size() < 9 ? 2 : 3;
    std::string best;
    size_t bestDistance = limit + 1;
    for (const std::string& name : names) {
        size_t d = PlainDistance(word, name);
        if (d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}

// Words whose answers show the rules: the first of equally near names,
// case, swaps, the limit at each word length, bytes rather than letters.
TEST(NameList, AnswersAsThePlainSearch)
{
    const std::vector<std::string> names = {
        "spr_player", "obj_wall", "obj_wal1", "OBJ_WALL", "ab", "abc", "abd", "cat", "act",
        "abxy", "abxye", "abcdexyz", "abcdefxyz", "h\xC3\xA9ro", "obj_enemy_boss", "obj_enemy_bass",
    };
    const struct {
        const char* word;
        const char* nearest;
    } cases[] = {
        {"spr_playr", "spr_player"},
        {"SPR_PLAYER", "spr_player"},        // case counts nothing
        {"OBJ_WALL", "obj_wall"},            // the first of equal ones, not the same bytes
        {"obj_wal", "obj_wall"},             // obj_wall and obj_wal1 are both one away
        {"abx", "ab"},                       // ab, abc and abd too
        {"cta", "cat"},                      // a swap is one edit
        {"atc", "abc"},                      // abc, and act by a swap
        {"tac", ""},                         // two from cat and act: too far for 3 bytes
        {"abyx", "abxy"},
        {"axyz", ""},                        // 4 bytes: one edit
        {"abcye", "abxye"},                  // 5 bytes: two
        {"abcdeqqq", ""},                    // 8 bytes: two (abcdexyz is three away)
        {"abcdefwww", "abcdefxyz"},          // 9 bytes: three
        {"hero", ""},                        // \xC3\xA9 is two bytes
        {"H\xC3\xA9RO", "h\xC3\xA9ro"},
        {"obj_enemy_bess", "obj_enemy_boss"},
        {"obj_enemy_bsas", "obj_enemy_bass"},
    };
    const twpack::NameList list(names);
    for (const auto& c : cases) {
        EXPECT_EQ(list.Nearest(c.word), c.nearest) << c.word;
        EXPECT_EQ(PlainNearest(c.word, names), c.nearest) << c.word;
    }
    // Empty words and names: an empty name nearest is no suggestion.
    const std::vector<std::string> withEmpty = {"b", "", "a"};
    for (const char* word : {"", "x", "ab", "bb"})
        EXPECT_EQ(twpack::NameList(withEmpty).Nearest(word), PlainNearest(word, withEmpty)) << word;
    EXPECT_EQ(twpack::NameList().Nearest("a"), "");
}

// Every one- and two-edit misspelling of names that share prefixes, differ
// in case, repeat or hold one another, and words of nothing in particular,
// asked of one list in turn.
TEST(NameList, AgreesWithThePlainSearchOnEveryEdit)
{
    std::mt19937 random(7);
    const std::string letters = "abAB_1";
    auto word = [&](size_t length) {
        std::string w;
        for (size_t i = 0; i < length; ++i) w += letters[random() % letters.size()];
        return w;
    };
    std::vector<std::string> names = {"", "a", "ab_1", "AB_1", "ab_1", "ab_12", "ab_123b", "ab_123bA_1", "ab_123bA_1b"};
    for (int i = 0; i < 50; ++i) {
        std::string base = names[random() % names.size()];
        names.push_back(base.substr(0, random() % (base.size() + 1)) + word(random() % 8));
    }
    const twpack::NameList list(names);
    auto check = [&](const std::string& w) { EXPECT_EQ(list.Nearest(w), PlainNearest(w, names)) << w; };
    for (size_t n = 0; n < names.size(); n += 4) {
        const std::string& name = names[n];
        for (size_t p = 0; p <= name.size(); ++p) {
            std::string typo = name;
            typo.insert(p, 1, letters[random() % letters.size()]);
            check(typo);
            if (p == name.size()) continue;
            check(name.substr(0, p) + name.substr(p + 1));
            typo = name;
            typo[p] = letters[random() % letters.size()];
            check(typo);
            if (p + 1 < name.size()) {
                std::swap(typo[p], typo[p + 1]);
                check(typo);
            }
        }
    }
    for (int i = 0; i < 100; ++i) check(word(random() % 14));
}

}  // namespace
