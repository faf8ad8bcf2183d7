// A host that loads the runtime library by the name it is given (a relative one, as a host
// may), then changes its working folder and opens the app of this process:
//   RelativeLibraryHost LIBRARY FOLDER
// Ends with the app's status; 2 when the library or its entry point is not there.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: RelativeLibraryHost LIBRARY FOLDER\n", stderr);
        return 2;
    }
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    if (::chdir(argv[2]) != 0) {
        std::perror(argv[2]);
        return 2;
    }
    auto entry = reinterpret_cast<void (*)()>(::dlsym(library, "orvo_runtime_main"));
    if (!entry) {
        std::fputs("the library has no entry point\n", stderr);
        return 2;
    }
    entry();
    return 2;
}
