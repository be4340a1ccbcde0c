// The stb image decoder and PNG writer, compiled in where no stb library is installed (the Windows build).
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
