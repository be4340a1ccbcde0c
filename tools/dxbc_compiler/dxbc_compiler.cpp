// Compiles one HLSL entry point to a DXBC file with D3DCompile.
//   dxbc_compiler [-DNAME[=VALUE]]... [-IFOLDER]... <profile> <entry point> <source.hlsl> <output>
//   e.g. dxbc_compiler -DSHADER_NO_RSQRT=1 -Ishaders vs_4_0 VSMain my/x.hlsl x.vso
// d3dcompiler_47.dll is loaded at run time: Windows ships it, and so does Wine (vkd3d-shader inside), so the
// same program serves a native build and a cross build run under Wine. #include "name" resolves beside the
// including file, then in the -I folders in their order.
#include <windows.h>

#include <d3dcompiler.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace {

bool readFile(const char* path, std::vector<char>* bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    char chunk[16384];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// Written whole or not at all: a half-written output must not look up to date to the build.
bool writeFile(const char* path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = std::fwrite(data, 1, size, file) == size;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(path);
    return ok;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The include handler: each opened file's text is kept, with its folder, until the compiler closes it; a
// nested include looks in the folder of the file that includes it first.
class IncludeFolders : public ID3DInclude {
public:
    IncludeFolders(std::string sourceFolder, std::vector<std::string> folders)
        : sourceFolder_(std::move(sourceFolder)), folders_(std::move(folders)) {}

    HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE, LPCSTR name, LPCVOID parent, LPCVOID* data,
                                   UINT* bytes) override {
        std::vector<std::string> candidates{sourceFolder_};
        for (const Opened& file : opened_)
            if (file.text.data() == parent) candidates[0] = file.folder;
        candidates.insert(candidates.end(), folders_.begin(), folders_.end());
        for (const std::string& folder : candidates) {
            Opened file{{}, folderOf(folder + "/" + name)};
            if (!readFile((folder + "/" + name).c_str(), &file.text)) continue;
            opened_.push_back(std::move(file));
            *data = opened_.back().text.data();
            *bytes = static_cast<UINT>(opened_.back().text.size());
            return S_OK;
        }
        return E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE Close(LPCVOID data) override {
        opened_.remove_if([data](const Opened& file) { return file.text.data() == data; });
        return S_OK;
    }

private:
    struct Opened {
        std::vector<char> text;
        std::string folder;
    };
    std::string sourceFolder_;
    std::vector<std::string> folders_;
    std::list<Opened> opened_;
};

void printMessages(ID3DBlob* blob) {
    if (!blob || blob->GetBufferSize() == 0) return;
    const char* text = static_cast<const char*>(blob->GetBufferPointer());
    std::size_t length = blob->GetBufferSize();
    while (length > 0 && (text[length - 1] == '\0' || std::isspace(static_cast<unsigned char>(text[length - 1]))))
        --length;
    if (length > 0) std::fprintf(stderr, "%.*s\n", static_cast<int>(length), text);
}

}  // namespace

int main(int argc, char** argv) {
    // The defines' names and values, kept alive for D3DCompile's null-terminated macro list.
    std::vector<std::string> names, values, includeFolders;
    int first = 1;
    for (; first < argc && (std::strncmp(argv[first], "-D", 2) == 0 || std::strncmp(argv[first], "-I", 2) == 0) &&
           argv[first][2] != '\0';
         ++first) {
        if (argv[first][1] == 'I') {
            includeFolders.emplace_back(argv[first] + 2);
            continue;
        }
        const char* definition = argv[first] + 2;
        const char* equals = std::strchr(definition, '=');
        const std::size_t nameLength = equals ? static_cast<std::size_t>(equals - definition) : std::strlen(definition);
        names.emplace_back(definition, nameLength);
        values.emplace_back(equals ? equals + 1 : "1");
    }
    if (argc - first != 4) {
        std::fprintf(stderr, "usage: dxbc_compiler [-DNAME[=VALUE]]... [-IFOLDER]... <profile vs_4_0|ps_4_0> "
                             "<entry point> <source.hlsl> <output>\n");
        return 2;
    }
    std::vector<D3D_SHADER_MACRO> macros;
    for (std::size_t i = 0; i < names.size(); ++i) macros.push_back({names[i].c_str(), values[i].c_str()});
    macros.push_back({nullptr, nullptr});
    const char* profile = argv[first];
    const char* entryPoint = argv[first + 1];
    const char* sourcePath = argv[first + 2];
    const char* outputPath = argv[first + 3];

    // The source's name in the compiler's messages, in Windows' form.
    std::string sourceName = sourcePath;
    for (char& c : sourceName)
        if (c == '/') c = '\\';

    std::vector<char> source;
    if (!readFile(sourcePath, &source)) {
        std::fprintf(stderr, "dxbc_compiler: cannot read %s\n", sourcePath);
        return 1;
    }
    HMODULE library = LoadLibraryA("d3dcompiler_47.dll");
    if (!library) {
        std::fprintf(stderr, "dxbc_compiler: cannot load d3dcompiler_47.dll (error %lu)\n", GetLastError());
        return 1;
    }
    const auto compile =
        reinterpret_cast<pD3DCompile>(reinterpret_cast<void*>(GetProcAddress(library, "D3DCompile")));
    if (!compile) {
        std::fprintf(stderr, "dxbc_compiler: d3dcompiler_47.dll has no D3DCompile\n");
        FreeLibrary(library);
        return 1;
    }

    ID3DBlob* code = nullptr;
    ID3DBlob* messages = nullptr;
    const UINT flags = D3DCOMPILE_ENABLE_STRICTNESS | D3DCOMPILE_OPTIMIZATION_LEVEL3;
    IncludeFolders includes(folderOf(sourcePath), includeFolders);
    const HRESULT result = compile(source.data(), source.size(), sourceName.c_str(), macros.data(), &includes,
                                   entryPoint, profile, flags, 0, &code, &messages);
    int exitCode = 0;
    if (FAILED(result) || !code) {
        std::fprintf(stderr, "dxbc_compiler: %s (%s, %s) failed: 0x%08lx\n", sourcePath, entryPoint, profile,
                     static_cast<unsigned long>(result));
        printMessages(messages);
        exitCode = 1;
    } else {
        printMessages(messages);  // warnings
        if (!writeFile(outputPath, code->GetBufferPointer(), code->GetBufferSize())) {
            std::fprintf(stderr, "dxbc_compiler: cannot write %s\n", outputPath);
            exitCode = 1;
        }
    }
    if (code) code->Release();
    if (messages) messages->Release();
    FreeLibrary(library);
    return exitCode;
}
