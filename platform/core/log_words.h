// Words the log's lines share: a name in quotes, a count with its noun, a missing file's folder.
#pragma once

#include <string>

namespace platform {

std::string quoted(const char* fileName);

// "1 frame", "2 frames": the log reads as plain English.
std::string counted(long long count, const char* singular, const char* plural);

// A data file missing from the working folder most often means a start from another folder: the reason names
// the folder looked in, and stderr says so too, since the window shows nothing of it.
std::string notFoundHere(const char* fileName, const std::string& reason);

}  // namespace platform
