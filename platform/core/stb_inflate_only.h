// Included before <stb_image.h> where stb is compiled in: its zlib inflate (for .mqoz archives) and none of
// its image decoders, which textures never reach (core/image decodes them).
#pragma once

#define STBI_SUPPORT_ZLIB
#define STBI_NO_JPEG
#define STBI_NO_PNG
#define STBI_NO_BMP
#define STBI_NO_PSD
#define STBI_NO_TGA
#define STBI_NO_GIF
#define STBI_NO_HDR
#define STBI_NO_PIC
#define STBI_NO_PNM
