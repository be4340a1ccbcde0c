// The top level of a Metasequoia text document: the two header lines, then chunks until `Eof` (or the end
// of the data). Materials and objects are read; every other chunk (Scene, BackImage, IncludeXml, Blob,
// Thumbnail, MaterialEx2, unknown ones) is skipped by its braces or binary size. TrialNoise is refused.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model_assembler.h"
#include "mqo_document.h"
#include "parse_error.h"
#include "text_encoding.h"

namespace platform::mqo {

struct DocumentInfo {
    TextEncoding encoding = TextEncoding::ShiftJis;
    std::vector<MqoMaterial> materials;
};

// Objects go to `assembler` as they are read.
bool parseDocument(const char* data, std::size_t size, ModelAssembler* assembler, DocumentInfo* info,
                   std::vector<std::string>* warnings, ParseError* error);

bool looksLikeMqoDocument(const char* data, std::size_t size);

}  // namespace platform::mqo
