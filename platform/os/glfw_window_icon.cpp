/*
 * Hints a GLFW window's X11 class and instance names, and unpacks two drawings into its icon.
 */
#include "glfw_window_icon.h"

#include <GLFW/glfw3.h>

#include <cstddef>

namespace platform {
namespace {

#include "window_icon.inc"

// GLFW takes rows of R, G, B, A bytes; the drawing's words are 0xRRGGBBAA.
template <std::size_t N>
void unpack(const unsigned (&words)[N], unsigned char (&bytes)[N * 4]) {
    // The shift goes 24, 16, 8, 0, so 0x11223344 gives 11 22 33 44 on any byte order.
    for (std::size_t i = 0; i < N; ++i)
        for (int c = 0; c < 4; ++c) bytes[i * 4 + c] = static_cast<unsigned char>(words[i] >> (24 - 8 * c));
}

unsigned char icon32[sizeof kWindowIcon32 / sizeof kWindowIcon32[0] * 4];
unsigned char icon48[sizeof kWindowIcon48 / sizeof kWindowIcon48[0] * 4];

}  // namespace

void hintWindowClass() {
    glfwWindowHintString(GLFW_X11_CLASS_NAME, kWindowClassName);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, kWindowInstanceName);
}

void setWindowIcon(GLFWwindow* window) {
    unpack(kWindowIcon32, icon32);
    unpack(kWindowIcon48, icon48);
    // GLFW reads width * height * 4 bytes of each, 4096 and 9216, so the drawings need 1024 and
    // 2304 words.
    const GLFWimage images[] = {{32, 32, icon32}, {48, 48, icon48}};
    glfwSetWindowIcon(window, 2, images);
}

}  // namespace platform
