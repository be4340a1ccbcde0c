// Reading a whole file by its UTF-8 name, the same on every system (std::filesystem::u8path, so that
// non-ASCII names open on Windows too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::mqo {

bool readFileBytes(const std::string& utf8Path, std::size_t maxBytes, std::vector<std::uint8_t>* out,
                   std::string* reason);
bool fileExists(const std::string& utf8Path);

}  // namespace platform::mqo
