// The highscore file: read when the game starts, changed, written and read
// back; the table read back is the table written.
#include "FuzzSupport.h"

#include <cstring>
#include <string>

#include "Run/Run_Score.h"

namespace {

// One place of the table. A null name and an empty one both give "" here, so named keeps which of
// the two it was, though only name and score are compared.
struct Entry {
    std::string name;
    bool named;
    int score;
};

void Table(Entry out[kHighscoreEntries])
{
    for (int place = 1; place <= kHighscoreEntries; ++place) {
        const char* name = Highscore_Name(place);
        // Place p lands at index p - 1, so places 1 to kHighscoreEntries fill the whole array.
        out[place - 1] = {name != nullptr ? name : "", name != nullptr, Highscore_Value(place)};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return -1;
    fuzz::StartEngine();
    fuzz::Require(fuzz::WriteSaveFile("hiscore.dat", data, size), "cannot write the file");
    // Clearing first leaves only what the file gives in the table.
    Highscore_Clear();
    Highscore_Load();
    Highscore_Add("fuzz", 1000);
    Entry written[kHighscoreEntries], read[kHighscoreEntries];
    Table(written);
    // The comparison runs only when saving succeeds.
    if (Highscore_Save()) {
        Highscore_Clear();
        Highscore_Load();
        Table(read);
        for (int i = 0; i < kHighscoreEntries; ++i)
            fuzz::Require(read[i].name == written[i].name && read[i].score == written[i].score,
                          "the highscore table changed on its way through the file");
    }
    // Leaves the table empty for the next input.
    Highscore_Clear();
    fuzz::ClearSaveFolder();
    return 0;
}
