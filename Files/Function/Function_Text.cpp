// The text built-ins of the graphics group: the font and alignments,
// measuring, and the plain, wrapped, transformed and gradient draws. Each
// reads its arguments and calls one operation of the text layer.
#include "Function/Function_Text.h"

#include <cmath>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Font/Graphics_Text.h"
#include "Function/Function_GraphicsArgs.h"

namespace {

constexpr int kNone = -1;  // no separation given (the line height), no wrapping

// The text of an argument: a string as it is, anything else printed.
class TextArg {
public:
    // A missing argument keeps the empty text, a string with a null pointer becomes empty, and any
    // other kind is converted into a new string that this object owns.
    TextArg(const VMValue* args, int argc, int i)
    {
        if (i >= argc) return;
        if (args[i].Kind() == VALUE_STRING) m_Text = args[i].str != nullptr ? args[i].str : "";
        else m_Text = m_Owned = Value_ToNewString(&args[i]);
    }
    // Only the converted text is freed; a string argument's text is borrowed and left alone.
    ~TextArg() { MEM_FREE(m_Owned); }
    // Copying is deleted so that two copies can never free the same owned block twice.
    TextArg(const TextArg&) = delete;
    TextArg& operator=(const TextArg&) = delete;
    const char* Text() const { return m_Text; }

private:
    // Starts as the empty literal, which is what a missing argument gives.
    const char* m_Text = "";
    char* m_Owned = nullptr;
};

struct TextArgs : GraphicsArgs {
    // F(a): in single precision, rounded down.
    int Floor(int i) const { return Math_TruncToInt32(std::floor(F(i))); }
    void Colours(int from, u32 out[4]) const
    {
        // Reads four arguments in a row, starting at from, through Rd64, and the u32 cast keeps
        // their low 32 bits; draw_text_colour starts at 3, so it reads arguments 3 to 6.
        for (int k = 0; k < 4; ++k) out[k] = (u32)Rd64(from + k);
    }
};

// The text built-ins share the graphics built-in signature.
#define TEXT_BUILTIN(name) GRAPHICS_BUILTIN(name)

TEXT_BUILTIN(F_DrawSetFont)
{
    // Floor rounds down even for negatives: -0.5 gives -1 and 2.7 gives 2.
    GR_Text_SetFont(TextArgs{{args, argc}}.Floor(0));
}

TEXT_BUILTIN(F_DrawSetHAlign)
{
    GR_Text_SetHAlign(TextArgs{{args, argc}}.Floor(0));
}

TEXT_BUILTIN(F_DrawSetVAlign)
{
    GR_Text_SetVAlign(TextArgs{{args, argc}}.Floor(0));
}

// string_width and string_height: strings only.
template <int (*Measure)(const char*, int, int)>
void Measured(VMValue* result, const VMValue* args, int argc, const char* report)
{
    // Only a string is measured; any other kind reports and gives -1, while the _ext forms print
    // other kinds through TextArg.
    if (argc < 1 || args[0].Kind() != VALUE_STRING) {
        ReportRuntimeError(report, false);
        Value_SetReal(result, -1.0);
        return;
    }
    // kNone for both extra parameters asks for the line height as separation and for no wrapping.
    Value_SetReal(result, Measure(args[0].str, kNone, kNone));
}

TEXT_BUILTIN(F_StringWidth)
{
    Measured<GR_Text_Width>(result, args, argc, "string_width: parameter is not a string!");
}

TEXT_BUILTIN(F_StringHeight)
{
    Measured<GR_Text_Height>(result, args, argc, "string_height: parameter is not a string!");
}

TEXT_BUILTIN(F_StringWidthExt)
{
    TextArgs a{{args, argc}};
    TextArg text(args, argc, 0);
    // Arguments 1 and 2 are the separation and the wrapping width, read with R.
    Value_SetReal(result, GR_Text_Width(text.Text(), a.R(1), a.R(2)));
}

TEXT_BUILTIN(F_StringHeightExt)
{
    TextArgs a{{args, argc}};
    TextArg text(args, argc, 0);
    Value_SetReal(result, GR_Text_Height(text.Text(), a.R(1), a.R(2)));
}

TEXT_BUILTIN(F_DrawText)
{
    TextArgs a{{args, argc}};
    TextArg text(args, argc, 2);
    // The text is argument 2, after the position in arguments 0 and 1.
    GR_Text_Draw(text.Text(), kNone, kNone, a.F(0), a.F(1));
}

TEXT_BUILTIN(F_DrawTextExt)
{
    TextArgs a{{args, argc}};
    TextArg text(args, argc, 2);
    GR_Text_Draw(text.Text(), a.R(3), a.R(4), a.F(0), a.F(1));
}

TEXT_BUILTIN(F_DrawTextTransformed)
{
    TextArgs a{{args, argc}};
    TextArg text(args, argc, 2);
    // Arguments 3 to 5 go to GR_Text_DrawTransformed after the position; in the ext form the
    // separation and width take 3 and 4, which moves them to 5 to 7.
    GR_Text_DrawTransformed(text.Text(), kNone, kNone, a.F(0), a.F(1), a.F(3), a.F(4), a.F(5));
}

TEXT_BUILTIN(F_DrawTextExtTransformed)
{
    TextArgs a{{args, argc}};
    TextArg text(args, argc, 2);
    GR_Text_DrawTransformed(text.Text(), a.R(3), a.R(4), a.F(0), a.F(1), a.F(5), a.F(6), a.F(7));
}

TEXT_BUILTIN(F_DrawTextColour)
{
    TextArgs a{{args, argc}};
    TextArg text(args, argc, 2);
    u32 colours[4];
    a.Colours(3, colours);
    // Colours are arguments 3 to 6 and alpha is 7; in the other colour forms the four colours
    // start at 6, 5 or 8, and alpha follows them.
    GR_Text_DrawColour(text.Text(), kNone, kNone, colours, a.F(0), a.F(1), a.F(7));
}

TEXT_BUILTIN(F_DrawTextTransformedColour)
{
    TextArgs a{{args, argc}};
    TextArg text(args, argc, 2);
    u32 colours[4];
    a.Colours(6, colours);
    GR_Text_DrawTransformedColour(text.Text(), kNone, kNone, colours, a.F(0), a.F(1), a.F(3), a.F(4), a.F(5),
                                  a.F(10));
}

TEXT_BUILTIN(F_DrawTextExtColour)
{
    TextArgs a{{args, argc}};
    TextArg text(args, argc, 2);
    u32 colours[4];
    a.Colours(5, colours);
    GR_Text_DrawColour(text.Text(), a.R(3), a.R(4), colours, a.F(0), a.F(1), a.F(9));
}

TEXT_BUILTIN(F_DrawTextExtTransformedColour)
{
    TextArgs a{{args, argc}};
    TextArg text(args, argc, 2);
    u32 colours[4];
    a.Colours(8, colours);
    GR_Text_DrawTransformedColour(text.Text(), a.R(3), a.R(4), colours, a.F(0), a.F(1), a.F(5), a.F(6), a.F(7),
                                  a.F(12));
}

}  // namespace

void InitTextFunctions()
{
    // Both spellings of colour map to the same handler with the same count, so each pair behaves
    // alike; being static, the table outlives the call.
    static const BuiltinRegistration rows[] = {
        {"draw_set_font", F_DrawSetFont, 1},
        {"draw_set_halign", F_DrawSetHAlign, 1},
        {"draw_set_valign", F_DrawSetVAlign, 1},
        {"string_width", F_StringWidth, 1},
        {"string_height", F_StringHeight, 1},
        {"string_width_ext", F_StringWidthExt, 3},
        {"string_height_ext", F_StringHeightExt, 3},
        {"draw_text", F_DrawText, 3},
        {"draw_text_ext", F_DrawTextExt, 5},
        {"draw_text_transformed", F_DrawTextTransformed, 6},
        {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
        {"draw_text_colour", F_DrawTextColour, 8},
        {"draw_text_color", F_DrawTextColour, 8},
        {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
        {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
        {"draw_text_ext_colour", F_DrawTextExtColour, 10},
        {"draw_text_ext_color", F_DrawTextExtColour, 10},
        {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
        {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    };
    Builtin_RegisterAll(rows);
}
