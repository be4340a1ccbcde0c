// Must not compile: a program reaches the public header only.
#include "core/log_file.h"

int main() { return 0; }
