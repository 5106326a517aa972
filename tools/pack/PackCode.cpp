#include "pack/PackCode.h"

namespace twpack {

bool Pack_PrepareCode(const Game& game, const PackSettings& settings, PackContext* ctx,
                      std::vector<Diagnostic>* errors)
{
    (void)game;
    (void)ctx;
    if (settings.mode == CodeMode::Compiled) {
        errors->push_back(Diagnostic{SourcePlace{}, "compiled mode is not available yet"});
        return false;
    }
    return true;
}

}  // namespace twpack
