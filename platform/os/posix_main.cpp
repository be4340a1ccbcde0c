// Outside Windows the process starts here and hands over to the demo's WinMain.
#include <cstdlib>

#include "../platform.h"

// NOTE: exit() rather than return: in the browser build the loop yields to the page, main's first return
// happens then, and the value of its real return would be lost.
int main() { std::exit(WinMain(nullptr, nullptr, nullptr, 0)); }
