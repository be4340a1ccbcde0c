/*
 * Reads a document line by line through one shared cursor and chooses a reader by each line's
 * first word. parse() takes the header first, since it sets the initial encoding; the chunk
 * readers then advance the same cursor past their own content. Materials collect in DocumentInfo,
 * while each object goes to the assembler once its body is read, so an error further down does not
 * take back what was already delivered. The first failure ends the parse.
 */
#include "document_parser.h"

#include <cstring>

#include "ascii_case.h"
#include "line_parser.h"
#include "material_parser.h"
#include "mqo_limits.h"
#include "object_parser.h"
#include "text_cursor.h"

namespace platform::mqo {
namespace {

constexpr std::string_view kSignature = "Metasequoia Document";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// substr() clamps to the text's length, so data shorter than the mark simply compares unequal.
std::string_view withoutBom(const char* data, std::size_t size) {
    std::string_view text(data, size);
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
    return text;
}

// `Format Text Ver 1.x`: an unknown format word or a major version other than 1 is refused; a newer
// minor version is read as far as it is understood.
bool checkFormatLine(std::string_view line, int lineNumber, int* minorVersion, ParseError* error) {
    LineParser p(line);
    if (!equalsIgnoreAsciiCase(p.word(), "Format")) return fail(error, lineNumber, "second line is not a Format line");
    const std::string_view kind = p.word();
    if (equalsIgnoreAsciiCase(kind, "Compress")) return fail(error, lineNumber, "the compressed format is not supported");
    if (!equalsIgnoreAsciiCase(kind, "Text")) return fail(error, lineNumber, "unknown format \"" + std::string(kind) + "\"");
    const std::string_view verWord = p.word();
    // The version is read in pieces, major, dot and minor, not as a decimal number: 1.10 has minor
    // version 10 and so counts as newer than 1.2.
    const std::string_view majorText = p.word();
    std::int64_t minor = 0;
    if (!equalsIgnoreAsciiCase(verWord, "Ver") || majorText != "1" || !p.consume('.') || !p.integer(&minor) || minor < 0 ||
        !p.atEnd()) {
        return fail(error, lineNumber, "unsupported format version (\"" + sanitizeUtf8(line) + "\")");
    }
    *minorVersion = static_cast<int>(minor > 1000 ? 1000 : minor);
    return true;
}

// The pointers are borrowed from the caller, and of these only warnings_ may be null.
class DocumentParser {
public:
    DocumentParser(const char* data, std::size_t size, ModelAssembler* assembler, DocumentInfo* info,
                   std::vector<std::string>* warnings, ParseError* error)
        : cursor_(data, size), assembler_(assembler), info_(info), warnings_(warnings), error_(error) {}

    bool parse();

private:
    bool parseHeader();
    bool parseMaterialChunk(LineParser* p, int line);
    bool parseObjectChunk(LineParser* p, int line);
    bool parseCodePage(LineParser* p, int line);

    TextCursor cursor_;
    ModelAssembler* assembler_;
    DocumentInfo* info_;
    std::vector<std::string>* warnings_;
    ParseError* error_;
    // One instance for the whole file: each object's body is parsed with the same totals.
    FileTotals totals_;
};

bool DocumentParser::parseHeader() {
    std::string_view line;
    if (!cursor_.nextLine(&line)) return fail(error_, 1, "file is empty");
    // The cursor runs over the raw data, so the mark is still in front of the first line.
    if (line.substr(0, kUtf8Bom.size()) == kUtf8Bom) line.remove_prefix(kUtf8Bom.size());
    if (line != kSignature) return fail(error_, 1, "not a Metasequoia document");
    if (!cursor_.nextLine(&line)) return fail(error_, 2, "file ends after its first line");
    int minor = 0;
    if (!checkFormatLine(line, 2, &minor, error_)) return false;
    // Ver 1.2 onwards is written in UTF-8 unless a CodePage chunk says otherwise.
    info_->encoding = minor >= 2 ? TextEncoding::Utf8 : TextEncoding::ShiftJis;
    return true;
}

bool DocumentParser::parse() {
    if (!parseHeader()) return false;
    std::string_view text;
    while (cursor_.nextLine(&text)) {
        // Taken before a chunk reader moves the cursor, so that errors about a whole chunk point
        // at its opening line.
        const int line = cursor_.lineNumber();
        if (text.empty()) continue;
        // The chunk readers consume their own closing brace, so one seen at this level is a stray.
        if (text.front() == '}') return fail(error_, line, "'}' closes no chunk");
        LineParser p(text);
        const std::string_view key = p.word();
        // Whatever follows Eof is not read.
        if (equalsIgnoreAsciiCase(key, "Eof")) return true;
        if (equalsIgnoreAsciiCase(key, "TrialNoise")) {
            return fail(error_, line, "file was saved by an unlicensed copy of Metasequoia (TrialNoise)");
        }
        if (equalsIgnoreAsciiCase(key, "Material")) {
            if (!parseMaterialChunk(&p, line)) return false;
            continue;
        }
        if (equalsIgnoreAsciiCase(key, "Object")) {
            if (!parseObjectChunk(&p, line)) return false;
            continue;
        }
        if (equalsIgnoreAsciiCase(key, "CodePage")) {
            if (!parseCodePage(&p, line)) return false;
            continue;
        }
        // Only chunks without a reader above get here. An unclosed one is reported at its opening
        // line, a bad binary size at the line the cursor has reached.
        if (opensBlock(text)) {
            bool unterminated = false;
            if (!skipBlock(&cursor_, &unterminated)) {
                return fail(error_, unterminated ? line : cursor_.lineNumber(),
                            unterminated ? std::string(key) + " chunk is not closed before the end of the file"
                                         : "malformed binary data size");
            }
            continue;
        }
        // A one-line chunk may announce raw bytes after it. They are skipped by count, because
        // line breaks or braces among them would otherwise be read as chunks.
        std::size_t size = 0;
        bool malformed = false;
        if (binaryDataSize(text, &size, &malformed)) {
            if (!cursor_.skipBytes(size)) return fail(error_, line, "binary data runs past the end of the file");
        } else if (malformed) {
            return fail(error_, line, "malformed binary data size");
        }
        // Other one-line chunks (IncludeXml "x.mqx", ...) change nothing that is drawn.
    }
    return true;  // no Eof: the modeller's own reader accepts this too
}

// Overrides the encoding the header chose. parseObjectChunk() uses the encoding in force when it
// words a warning, so this affects only the objects that follow.
bool DocumentParser::parseCodePage(LineParser* p, int line) {
    const std::string_view page = p->word();
    if (equalsIgnoreAsciiCase(page, "utf8") || equalsIgnoreAsciiCase(page, "utf") || page == "65001") {
        info_->encoding = TextEncoding::Utf8;
    } else if (page == "932") {
        info_->encoding = TextEncoding::ShiftJis;
    } else {
        // The same bytes must decode the same whether or not anyone collects the warnings.
        info_->encoding = TextEncoding::ShiftJis;
        if (warnings_)
            warnings_->push_back("line " + std::to_string(line) + ": code page \"" + std::string(page) +
                                 "\" is not known; names are read as Shift-JIS");
    }
    return true;
}

bool DocumentParser::parseMaterialChunk(LineParser* p, int line) {
    std::int64_t count = 0;
    if (!p->integer(&count) || count < 0 || !p->consume('{') || !p->atEnd()) {
        return fail(error_, line, "malformed Material chunk header");
    }
    // Counts the materials of earlier Material chunks too, and refuses a huge declared count
    // before any of its lines is read. The sum is made in 64 bits, where a non-negative count
    // cannot overflow it.
    if (info_->materials.size() + static_cast<std::uint64_t>(count) > kMaxMaterials) {
        return fail(error_, line, "more than " + std::to_string(kMaxMaterials) + " materials");
    }
    std::int64_t seen = 0;
    std::string_view text;
    while (cursor_.nextLine(&text)) {
        const int at = cursor_.lineNumber();
        if (text.empty()) continue;
        if (text.front() == '}') {
            // The declared count must match exactly: with 3 declared, a closing brace after 2
            // fails here, and a fourth line fails below before it is parsed.
            if (seen != count) {
                return fail(
                    error_, at,
                    "Material chunk holds " + std::to_string(seen) + " of " + std::to_string(count) + " materials");
            }
            return true;
        }
        if (seen == count) return fail(error_, at, "more materials than the chunk declares");
        MqoMaterial material;
        if (!parseMaterialLine(text, at, &material, error_)) return false;
        info_->materials.push_back(std::move(material));
        ++seen;
    }
    return fail(error_, line, "Material chunk is not closed before the end of the file");
}

bool DocumentParser::parseObjectChunk(LineParser* p, int line) {
    std::string_view name;
    if (!p->quoted(&name) || !p->consume('{') || !p->atEnd()) {
        return fail(error_, line, "malformed Object chunk header");
    }
    MqoObject object;
    object.rawName.assign(name);
    // The material count passed is that of the materials read so far, so the order of chunks in
    // the file matters.
    if (!parseObjectBody(&cursor_, line, info_->materials.size(), &totals_, &object, error_)) return false;
    // These flags are filled in by parseObjectBody(), so the test has to follow it. Hidden objects
    // give no warning.
    if (warnings_ && object.visible && (object.curvedSurface || object.lathe)) {
        warnings_->push_back("line " + std::to_string(line) + ": object \"" + toUtf8(object.rawName, info_->encoding) +
                             "\" is a " + (object.lathe ? "lathe" : "curved surface") +
                             "; it is drawn as its control mesh");
    }
    if (!assembler_->addObject(&object, error_)) {
        // An error the assembler left without a line number gets the line of the Object header.
        if (error_->line == 0) error_->line = line;
        return false;
    }
    return true;
}

}  // namespace

// Compares only the leading bytes, so it is looser than parseHeader(), which wants the signature
// to be the whole first line: text that continues after the signature passes here and is refused
// there.
bool looksLikeMqoDocument(const char* data, std::size_t size) {
    const std::string_view text = withoutBom(data, size);
    return text.substr(0, kSignature.size()) == kSignature;
}

bool parseDocument(const char* data, std::size_t size, ModelAssembler* assembler, DocumentInfo* info,
                   std::vector<std::string>* warnings, ParseError* error) {
    return DocumentParser(data, size, assembler, info, warnings, error).parse();
}

}  // namespace platform::mqo
