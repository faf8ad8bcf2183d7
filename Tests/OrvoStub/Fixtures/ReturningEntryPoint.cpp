// A runtime library whose entry point says it ran and returns.
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) void orvo_runtime_main() {
    static const char text[] = "fixture entry point ran\n";
    (void)!::write(STDOUT_FILENO, text, sizeof text - 1);
}
