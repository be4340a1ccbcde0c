// The structural check of a DXBC shader program (the SHDR or SHEX chunk's tokens), for checkDxbcBlob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// `tokens` holds `count` tokens, at least two: the version and the length, which the caller checked is
// `count`. false with a reason when an instruction or operand is malformed, unknown to the program's shader
// model, or names a register the program did not declare or that lies past the platform's limits.
bool checkDxbcProgram(const std::uint32_t* tokens, std::size_t count, std::string* reason);

}  // namespace platform
