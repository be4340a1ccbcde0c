// Compiled in where no stb library is installed (the Windows and browser builds): stb's PNG writer, for
// captures, and its inflate, for archives. None of stb's image decoders: textures go to the system's decoder
// (core/image), and an stb_image call on an image fails as on an unknown format.
#define STB_IMAGE_IMPLEMENTATION
#include "stb_inflate_only.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
