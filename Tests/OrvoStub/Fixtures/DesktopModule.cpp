// A desktop module that says which one it is and hands back its own status; the build
// makes one for each place a test lays it (ORVO_FIXTURE_LINE, ORVO_FIXTURE_STATUS).
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int orvo_desktop_main() {
    static const char text[] = ORVO_FIXTURE_LINE "\n";
    (void)!::write(STDOUT_FILENO, text, sizeof text - 1);
    return ORVO_FIXTURE_STATUS;
}
