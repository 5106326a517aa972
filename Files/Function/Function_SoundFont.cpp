// The sound_* and font_* built-ins of the resource group. The sound ones
// work on the older sound layer's table, or, for existence and names, on the
// audio engine when the game uses it (the older layer's add, replace,
// delete, discard and restore then do nothing and give 0). The font ones
// work on the font table.
#include "Function/Function_SoundFont.h"

#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Font/Font_Main.h"
#include "Function/Function_GameArgs.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Backend.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite_Main.h"

namespace {

using namespace gameargs;

// Every built-in here has the signature the game group's registry expects.
#define SF_BUILTIN(name) GAME_GROUP_BUILTIN(name)

bool Flag(const VMValue* args, int i)
{
    // Any value of 0.5 or more is true. For example, 0.4 gives false, while 0.5 and 1 give true.
    return Arg_GetReal(args, i) >= 0.5;
}

// A string result holding a copy of text (null: a string without text).
void SetText(VMValue* result, const char* text)
{
    // Whatever result held is released first. A null text yields a string-kind value whose str is
    // null rather than an empty copy.
    Value_Free(result);
    result->str = text != nullptr ? MEM_STRDUP(text) : nullptr;
    result->flags = 0;
    result->kind = VALUE_STRING;
}

void Report(const char* text)
{
    // The report is not fatal, so the built-in returns normally after it.
    ReportRuntimeError(text, false);
}

// ---- Sounds ----

// The older layer's sound at argument 0 while it is in use; null otherwise.
CSound* OlderSound(const VMValue* args)
{
    // This returns null while the audio engine is on, which makes sound_discard and sound_restore
    // do nothing then.
    return Audio_EngineOn() ? nullptr : Sound_Data(RoundArg(args, 0));
}

SF_BUILTIN(F_SoundExists)
{
    // Existence is answered by Sound_Backend, so it works whether or not the audio engine is on.
    Value_SetReal(result, Sound_Backend().exists(RoundArg(args, 0)) ? 1 : 0);
}

SF_BUILTIN(F_SoundGetName)
{
    // The name comes back as a buffer this built-in owns. SetText copies it before MEM_FREE
    // releases it, and that order must be kept.
    char* name = Sound_Backend().getName(RoundArg(args, 0));
    SetText(result, name);
    MEM_FREE(name);
}

SF_BUILTIN(F_SoundGetKind)
{
    const CSound* s = Sound_Data(RoundArg(args, 0));
    // A missing sound answers -1 rather than a kind. This lookup is not gated on the audio engine.
    Value_SetReal(result, s != nullptr ? s->kind : -1);
}

SF_BUILTIN(F_SoundGetPreload)
{
    const CSound* s = Sound_Data(RoundArg(args, 0));
    // A missing sound answers -1, a preloaded one 1, and any other 0.
    Value_SetReal(result, s != nullptr ? (s->preload ? 1 : 0) : -1);
}

SF_BUILTIN(F_SoundDiscard)
{
    if (CSound* s = OlderSound(args)) s->ReleaseHandle();
}

SF_BUILTIN(F_SoundRestore)
{
    if (CSound* s = OlderSound(args)) s->Prepare();
}

SF_BUILTIN(F_SoundAdd)
{
    const char* file = Arg_GetString(args, 0);
    // When the engine is on or argument 0 yields no string, the function returns with result
    // untouched.
    if (Audio_EngineOn() || file == nullptr) return;
    Value_SetReal(result, Sound_Add(file, RoundArg(args, 1), Flag(args, 2)));
}

SF_BUILTIN(F_SoundReplace)
{
    if (Audio_EngineOn()) return;
    int index = RoundArg(args, 0);
    // Existence is checked before the file argument is read. A missing index is reported and the
    // replace is not attempted.
    if (!Sound_Exists(index)) {
        Report("Trying to replace non-existing sound.");
        return;
    }
    const char* file = Arg_GetString(args, 1);
    if (file == nullptr) return;
    Value_SetReal(result, Sound_Replace(index, file, RoundArg(args, 2), Flag(args, 3)) ? 1 : 0);
}

SF_BUILTIN(F_SoundDelete)
{
    if (Audio_EngineOn()) return;
    int index = RoundArg(args, 0);
    // A missing index is reported, and result stays untouched.
    if (!Sound_Exists(index)) {
        Report("Trying to delete non-existing sound.");
        return;
    }
    Value_SetReal(result, Sound_Delete(index) ? 1 : 0);
}

// ---- Fonts ----

SF_BUILTIN(F_FontExists)
{
    Value_SetReal(result, Font_Exists(RoundArg(args, 0)) ? 1 : 0);
}

SF_BUILTIN(F_FontGetName)
{
    // The name goes straight to SetText, so a null name gives a string value with no text.
    SetText(result, Font_GetName(RoundArg(args, 0)));
}

SF_BUILTIN(F_FontGetFontName)
{
    const CFontTW* f = Font_Get(RoundArg(args, 0));
    // A missing font yields a string value with no text.
    SetText(result, f != nullptr ? f->GetFaceName() : nullptr);
}

// The font queries: -1 for a missing font.
template <int (*Field)(const CFontTW&)>
void FontQuery(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Each registered instance binds one accessor. The accessor runs only when the font exists,
    // otherwise the answer is -1.
    const CFontTW* f = Font_Get(RoundArg(args, 0));
    Value_SetReal(result, f != nullptr ? Field(*f) : -1);
}
int SizeOf(const CFontTW& f)
{
    return f.GetSize();
}
int BoldOf(const CFontTW& f)
{
    // A bold font answers 1 and any other 0. font_get_italic follows the same pattern.
    return f.GetBold() ? 1 : 0;
}
int ItalicOf(const CFontTW& f)
{
    return f.GetItalic() ? 1 : 0;
}
int FirstOf(const CFontTW& f)
{
    return f.GetFirst();
}
int LastOf(const CFontTW& f)
{
    return f.GetLast();
}

SF_BUILTIN(F_FontAdd)
{
    const char* file = Arg_GetString(args, 0);
    // Without a string file name the function returns with result untouched.
    if (file == nullptr) return;
    Value_SetReal(result,
                  Font_Add(file, RoundArg(args, 1), Flag(args, 2), Flag(args, 3), RoundArg(args, 4), RoundArg(args, 5)));
}

SF_BUILTIN(F_FontAddSprite)
{
    int sprite = RoundArg(args, 0);
    // The sprite is checked before the font is created, and a missing one is reported.
    if (!Sprite_Exists(sprite)) {
        Report("Trying to create font from non-existing sprite.");
        return;
    }
    Value_SetReal(result, Font_AddSprite(sprite, RoundArg(args, 1), Flag(args, 2), RoundArg(args, 3)));
}

SF_BUILTIN(F_FontAddSpriteExt)
{
    int sprite = RoundArg(args, 0);
    if (!Sprite_Exists(sprite)) {
        Report("Trying to create font from non-existing sprite.");
        return;
    }
    // Argument 1 is passed as a string, where font_add_sprite passes a rounded number in that
    // position.
    Value_SetReal(result, Font_AddSpriteExt(sprite, Arg_GetString(args, 1), Flag(args, 2), RoundArg(args, 3)));
}

// The index and sprite of the font_replace_sprite forms; false (reported)
// when either is missing.
bool ReplaceTargets(const VMValue* args, int* index, int* sprite)
{
    *index = RoundArg(args, 0);
    *sprite = RoundArg(args, 1);
    // The font is checked before the sprite, so when both are missing only the font is reported.
    if (!Font_Exists(*index)) {
        Report("Trying to replace non-existing font.");
        return false;
    }
    if (!Sprite_Exists(*sprite)) {
        Report("Trying to replace font from non-existing sprite.");
        return false;
    }
    return true;
}

SF_BUILTIN(F_FontReplace)
{
    int index = RoundArg(args, 0);
    // The font index is checked before the file argument is read.
    if (!Font_Exists(index)) {
        Report("Trying to replace non-existing font.");
        return;
    }
    const char* file = Arg_GetString(args, 1);
    if (file == nullptr) return;
    bool done = Font_Replace(index, file, RoundArg(args, 2), Flag(args, 3), Flag(args, 4), RoundArg(args, 5),
                             RoundArg(args, 6));
    Value_SetReal(result, done ? 1 : 0);
}

SF_BUILTIN(F_FontReplaceSprite)
{
    int index, sprite;
    // A false return means a report was already made, so this only returns.
    if (!ReplaceTargets(args, &index, &sprite)) return;
    Value_SetReal(result, Font_ReplaceSprite(index, sprite, RoundArg(args, 2), Flag(args, 3), RoundArg(args, 4)));
}

SF_BUILTIN(F_FontReplaceSpriteExt)
{
    int index, sprite;
    if (!ReplaceTargets(args, &index, &sprite)) return;
    Value_SetReal(result,
                  Font_ReplaceSpriteExt(index, sprite, Arg_GetString(args, 2), Flag(args, 3), RoundArg(args, 4)));
}

SF_BUILTIN(F_FontDelete)
{
    int index = RoundArg(args, 0);
    if (!Font_Exists(index)) {
        Report("Trying to delete non-existing font.");
        return;
    }
    Value_SetReal(result, Font_Delete(index) ? 1 : 0);
}

// Both arguments are ignored and result is left untouched.
SF_BUILTIN(F_FontSetCacheSize) {}

}  // namespace

void InitSoundResourceFunctions()
{
    // sound_name and sound_get_name are registered to the same function.
    static const BuiltinRegistration rows[] = {
        {"sound_exists", F_SoundExists, 1},
        {"sound_get_name", F_SoundGetName, 1},
        {"sound_name", F_SoundGetName, 1},
        {"sound_get_kind", F_SoundGetKind, 1},
        {"sound_get_preload", F_SoundGetPreload, 1},
        {"sound_discard", F_SoundDiscard, 1},
        {"sound_restore", F_SoundRestore, 1},
        {"sound_add", F_SoundAdd, 3},
        {"sound_replace", F_SoundReplace, 4},
        {"sound_delete", F_SoundDelete, 1},
    };
    // The rows are registered in the order listed.
    Builtin_RegisterAll(rows);
}

void InitFontResourceFunctions()
{
    // Each font_get_ query is registered as its own template instance, and font_name shares
    // F_FontGetName with font_get_name.
    static const BuiltinRegistration rows[] = {
        {"font_exists", F_FontExists, 1},
        {"font_get_name", F_FontGetName, 1},
        {"font_name", F_FontGetName, 1},
        {"font_get_fontname", F_FontGetFontName, 1},
        {"font_get_size", FontQuery<SizeOf>, 1},
        {"font_get_bold", FontQuery<BoldOf>, 1},
        {"font_get_italic", FontQuery<ItalicOf>, 1},
        {"font_get_first", FontQuery<FirstOf>, 1},
        {"font_get_last", FontQuery<LastOf>, 1},
        {"font_add", F_FontAdd, 6},
        {"font_add_sprite", F_FontAddSprite, 4},
        {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
        {"font_replace", F_FontReplace, 7},
        {"font_replace_sprite", F_FontReplaceSprite, 5},
        {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
        {"font_delete", F_FontDelete, 1},
        {"font_set_cache_size", F_FontSetCacheSize, 2},
    };
    Builtin_RegisterAll(rows);
}
