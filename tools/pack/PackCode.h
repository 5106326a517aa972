// The game's code for packing: checked (source mode) or compiled into the
// code plan's entries with their variable and function references (compiled
// mode).
#pragma once

#include <vector>

#include "pack/Pack.h"
#include "pack/PackWriter.h"

namespace twpack {

// Visits every piece of code of the game with the name the runner compiles
// it under ("Script.%s", "Object.%s.%s.%d", "Room.%s", "Instance.%s.%d",
// "Timeline.%s.%d").
template <typename Fn>
void Pack_ForEachCode(const Game& game, Fn fn)
{
    for (const Script& s : game.scripts) fn(s.code, "Script." + s.name);
    for (const Object& o : game.objects)
        for (const Event& e : o.events) fn(e.code, Pack_EventCodeName(game, o, e));
    for (const Timeline& t : game.timelines)
        for (const Moment& m : t.moments) fn(m.code, "Timeline." + t.name + "." + std::to_string(m.step));
    for (const Room& r : game.rooms) {
        if (r.code.present) fn(r.code, "Room." + r.name);
        for (size_t k = 0; k < r.instances.size(); ++k)
            if (r.instances[k].code.present) fn(r.instances[k].code, "Instance." + r.name + "." + std::to_string(k));
    }
}

// A little-endian word.
uint32_t Read32(const uint8_t* p);

// Source mode: checks the code when settings.check is set. Compiled mode:
// compiles every piece into ctx->code. False with errors (file and line of
// the code). Code that compiles is looked over for warnings (PackOutput).
bool Pack_PrepareCode(const Game& game, const PackSettings& settings, PackContext* ctx,
                      std::vector<Diagnostic>* errors, std::vector<Diagnostic>* warnings);

}  // namespace twpack
