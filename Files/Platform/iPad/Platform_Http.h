// The header lines of a game's request (RunnerView_HttpRequest, see
// iPad_Platform.h for the transfers themselves).
#pragma once

#include <string>
#include <utility>
#include <vector>

// The headers of text: the pieces between "\r\n" that split at ": " into
// exactly two parts (name, value), in order. A piece holding a lone CR or LF,
// or whose name is not an HTTP token, is refused with a console line.
std::vector<std::pair<std::string, std::string>> Http_SplitHeaderLines(const char* text);
