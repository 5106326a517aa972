# Writes OUTPUT, a C++ source defining `const char SYMBOL[]` as the text of
# INPUT (a raw string literal; INPUT must not hold ")TWTEXT\""); rewrites it
# only when the text changed.
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P EmbedText.cmake
# or, when CMake runs, tw_embed_text (cmake/TarnwickTargets.cmake).
file(READ ${INPUT} text)
string(FIND "${text}" ")TWTEXT\"" bad)
if(NOT bad EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the literal's end marker")
endif()
file(WRITE ${OUTPUT}.new "// Made from ${INPUT} by cmake/EmbedText.cmake.\nextern const char ${SYMBOL}[];\nconst char ${SYMBOL}[] = R\"TWTEXT(${text})TWTEXT\";\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
