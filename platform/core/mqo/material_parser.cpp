/*
 * Fills one MqoMaterial from a quoted name followed by key(...) groups. The main loop consumes a
 * key and its '(', and the reader chosen for that key consumes the rest through ')', so each round
 * starts at the next key. Values go into the material as they are read: keys that are absent leave
 * their fields alone, a repeated key overwrites, and a failed line can leave the material partly
 * filled.
 */
#include "material_parser.h"

#include "line_parser.h"
#include "mqo_limits.h"

namespace platform::mqo {
namespace {

// Reads `count` numbers and the closing ')'.
bool readNumbers(LineParser* p, float* values, int count) {
    // The count is exact. With count 4, "1 1 1)" fails when number meets ')', and "1 1 1 1 1)"
    // fails at the closing consume.
    for (int i = 0; i < count; ++i) {
        if (!p->number(&values[i], kMaxParameter)) return false;
    }
    return p->consume(')');
}

// Read as a number, so "1", "1.0" and "2" all switch the flag on and only zero switches it off.
bool readFlag(LineParser* p, bool* flag) {
    float value = 0;
    if (!readNumbers(p, &value, 1)) return false;
    *flag = value != 0.0f;
    return true;
}

// The flag is set only after all three numbers and the ')' are read, because toModelMaterial uses
// the colour in place of the scaled base colour whenever the flag is true.
bool readColor3(LineParser* p, Color* color, bool* present) {
    float c[3];
    if (!readNumbers(p, c, 3)) return false;
    *color = {c[0], c[1], c[2], 1.0f};
    *present = true;
    return true;
}

bool readString(LineParser* p, std::string* value) {
    std::string_view text;
    if (!p->quoted(&text) || !p->consume(')')) return false;
    value->assign(text);
    return true;
}

}  // namespace

bool parseMaterialLine(std::string_view line, int lineNumber, MqoMaterial* material, ParseError* error) {
    LineParser p(line);
    std::string_view name;
    if (!p.quoted(&name)) return fail(error, lineNumber, "material line does not start with a quoted name");
    material->rawName.assign(name);
    while (!p.atEnd()) {
        const std::string_view key = p.word();
        // The empty-key test also ends the loop on a character that word() cannot take, where it
        // would make no progress.
        if (key.empty() || !p.consume('(')) {
            return fail(error, lineNumber, "material: malformed parameter");
        }
        bool ok = true;
        if (key == "col") {
            float c[4];
            ok = readNumbers(&p, c, 4);
            material->color = {c[0], c[1], c[2], c[3]};
        } else if (key == "dif") {
            ok = readNumbers(&p, &material->diffuse, 1);
        } else if (key == "amb") {
            ok = readNumbers(&p, &material->ambient, 1);
        } else if (key == "emi") {
            ok = readNumbers(&p, &material->emissive, 1);
        } else if (key == "spc") {
            ok = readNumbers(&p, &material->specular, 1);
        } else if (key == "power") {
            ok = readNumbers(&p, &material->power, 1);
        } else if (key == "amb_col") {
            ok = readColor3(&p, &material->ambientColor, &material->hasAmbientColor);
        } else if (key == "emi_col") {
            ok = readColor3(&p, &material->emissiveColor, &material->hasEmissiveColor);
        } else if (key == "spc_col") {
            ok = readColor3(&p, &material->specularColor, &material->hasSpecularColor);
        } else if (key == "dbls") {
            ok = readFlag(&p, &material->doubleSided);
        } else if (key == "vcol") {
            ok = readFlag(&p, &material->vertexColors);
        } else if (key == "tex") {
            ok = readString(&p, &material->rawTexture);
        } else {
            // shader, reflect, refract, aplane, bump, proj_* and newer ones: nothing this renderer uses.
            ok = p.skipGroup();
        }
        if (!ok) {
            return fail(error, lineNumber, "material: bad " + std::string(key) + "(...) value");
        }
    }
    return true;
}

}  // namespace platform::mqo
