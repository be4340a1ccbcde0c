// Outside Windows the process starts here and hands over to the demo's WinMain.
#include "../platform.h"

int main() { return WinMain(nullptr, nullptr, nullptr, 0); }
