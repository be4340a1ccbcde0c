// stb's inflate alone, compiled here with the sanitizers, for the .mqoz archives the loader's fuzzer reads:
// every image format of stb_image is left out.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include "../../platform/core/stb_inflate_only.h"
#include <stb_image.h>
