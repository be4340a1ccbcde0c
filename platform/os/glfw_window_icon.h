// The window's icon and class on Linux: the icon as _NET_WM_ICON (glfwSetWindowIcon), and the X11 class
// and instance names (WM_CLASS) that the desktop entry names in StartupWMClass.
#pragma once

struct GLFWwindow;

namespace platform {

constexpr const char kWindowClassName[] = "PointLights";
constexpr const char kWindowInstanceName[] = "point_lights";

// Before glfwCreateWindow: WM_CLASS comes from these hints, read when the window is made.
void hintWindowClass();
// The two sizes the icon comes in, 32 and 48 pixels square.
void setWindowIcon(GLFWwindow* window);

}  // namespace platform
