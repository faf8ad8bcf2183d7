/* Counts the frames that reach an X display: a region of the root window is read every
 * INTERVAL milliseconds (through shared memory where the server offers it) for SECONDS,
 * and each change of its pixels from the read before is one frame. What a program draws
 * counts only once it is on the screen, whatever its own timers say.
 *
 *   frame-counter X Y WIDTH HEIGHT SECONDS [INTERVAL]
 *
 * Prints "FRAMES SECONDS": the changes seen and the time in which they were counted, from
 * the first read to the last. A change seen within two intervals of the one before is the
 * same frame drawn in more than one request (a toolkit may send a frame's regions one by
 * one); no display draws two frames that close. Exit status 1 when the display or the
 * region cannot be read. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void pause_until(double when) {
    double left = when - now();
    if (left <= 0) return;
    struct timespec t = {(time_t)left, (long)((left - (double)(time_t)left) * 1e9)};
    nanosleep(&t, NULL);
}

static int number(const char *text, int low, int high, const char *what) {
    char *end = NULL;
    long value = strtol(text, &end, 10);
    if (!*text || *end || value < low || value > high) {
        fprintf(stderr, "frame-counter: %s must be a whole number from %d to %d\n", what, low, high);
        exit(2);
    }
    return (int)value;
}

int main(int argc, char **argv) {
    if (argc < 6 || argc > 7) {
        fprintf(stderr, "usage: frame-counter X Y WIDTH HEIGHT SECONDS [INTERVAL-MS]\n");
        return 2;
    }
    const int x = number(argv[1], 0, 65535, "X"), y = number(argv[2], 0, 65535, "Y");
    const int width = number(argv[3], 1, 4096, "WIDTH"), height = number(argv[4], 1, 4096, "HEIGHT");
    const int seconds = number(argv[5], 1, 3600, "SECONDS");
    const int interval = argc > 6 ? number(argv[6], 1, 1000, "INTERVAL") : 2;

    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "frame-counter: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    if (x + width > DisplayWidth(display, screen) || y + height > DisplayHeight(display, screen)) {
        fprintf(stderr, "frame-counter: the region is not inside the screen\n");
        return 1;
    }

    XShmSegmentInfo shm;
    memset(&shm, 0, sizeof shm);
    XImage *image = NULL;
    if (XShmQueryExtension(display)) {
        image = XShmCreateImage(display, DefaultVisual(display, screen), (unsigned)DefaultDepth(display, screen),
                                ZPixmap, NULL, &shm, (unsigned)width, (unsigned)height);
        if (image) {
            shm.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * (size_t)image->height, IPC_CREAT | 0600);
            shm.shmaddr = image->data = shm.shmid >= 0 ? shmat(shm.shmid, NULL, 0) : (void *)-1;
            if (shm.shmaddr == (void *)-1 || !XShmAttach(display, &shm)) {
                if (shm.shmid >= 0) shmctl(shm.shmid, IPC_RMID, NULL);
                image->data = NULL;
                XDestroyImage(image);
                image = NULL;
            } else {
                XSync(display, False);
                /* Gone with the last detach, also when this program is killed. */
                shmctl(shm.shmid, IPC_RMID, NULL);
            }
        }
    }
    const size_t size = image ? (size_t)image->bytes_per_line * (size_t)image->height : 0;
    unsigned char *previous = NULL;
    long frames = 0;
    double first = 0, last = 0, counted = -1;
    const double gap = 2.0 * interval / 1000.0;
    const double end = now() + seconds;
    for (double next = now(); next < end; next += interval / 1000.0) {
        pause_until(next);
        const unsigned char *pixels;
        size_t length;
        XImage *read = NULL;
        if (image) {
            if (!XShmGetImage(display, root, image, x, y, AllPlanes)) break;
            pixels = (const unsigned char *)image->data;
            length = size;
        } else {
            read = XGetImage(display, root, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
            if (!read) break;
            pixels = (const unsigned char *)read->data;
            length = (size_t)read->bytes_per_line * (size_t)read->height;
        }
        const double at = now();
        if (!previous) {
            previous = malloc(length);
            if (!previous) return 1;
            first = at;
        } else if (memcmp(previous, pixels, length) != 0) {
            if (counted < 0 || at - counted > gap) ++frames;
            counted = at;
        }
        memcpy(previous, pixels, length);
        last = at;
        if (read) XDestroyImage(read);
    }
    if (!previous) {
        fprintf(stderr, "frame-counter: the region could not be read\n");
        return 1;
    }
    printf("%ld %.3f\n", frames, last - first);
    free(previous);
    if (image) {
        XShmDetach(display, &shm);
        shmdt(shm.shmaddr);
        image->data = NULL;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return 0;
}
