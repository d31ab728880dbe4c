/* Starts a program and reports, on one line, the milliseconds from just before its start
 * to the first top-level window the X server maps, and its resident memory a while after:
 *
 *   mapwatch [--rss-after MS] [--timeout MS] -- PROGRAM ARGS...
 *   -> "map_ms=12.34 rss_kb=34567"
 *
 * The program must be the only one mapping windows on $DISPLAY. It gets SIGTERM at the
 * end (SIGKILL two seconds later if it is still there). */
#define _GNU_SOURCE
#include <xcb/xcb.h>

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static long rssKb(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmRSS:", 6) == 0) {
            kb = strtol(line + 6, NULL, 10);
            break;
        }
    fclose(f);
    return kb;
}

int main(int argc, char **argv)
{
    int rssAfter = 1500, timeout = 20000, i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (strcmp(argv[i], "--rss-after") == 0 && i + 1 < argc)
            rssAfter = atoi(argv[++i]);
        else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            timeout = atoi(argv[++i]);
    }
    if (i + 1 >= argc) {
        fprintf(stderr, "usage: mapwatch [--rss-after MS] [--timeout MS] -- PROGRAM ARGS...\n");
        return 2;
    }
    char **cmd = argv + i + 1;

    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "mapwatch: cannot open the display\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    /* The selection is in place before the program can map anything. */
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        /* The program's own trace counts from the same moment. */
        char t0[32];
        snprintf(t0, sizeof t0, "%.3f", start);
        setenv("MAPWATCH_T0", t0, 1);
        close(xcb_get_file_descriptor(c));
        execvp(cmd[0], cmd);
        _exit(127);
    }
    if (pid < 0)
        return 1;

    double mapped = -1;
    struct pollfd pfd = {xcb_get_file_descriptor(c), POLLIN, 0};
    while (mapped < 0 && nowMs() - start < timeout) {
        xcb_generic_event_t *e;
        while ((e = xcb_poll_for_event(c))) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && mapped < 0) {
                const xcb_map_notify_event_t *m = (const xcb_map_notify_event_t *)e;
                /* Tool tips and menus are not the program's first window. */
                if (!m->override_redirect)
                    mapped = nowMs() - start;
            }
            free(e);
        }
        if (mapped >= 0)
            break;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fprintf(stderr, "mapwatch: the program ended before it showed a window\n");
            return 1;
        }
        poll(&pfd, 1, 50);
    }
    long kb = -1;
    if (mapped >= 0) {
        const double until = nowMs() + rssAfter;
        while (nowMs() < until)
            usleep(10000);
        kb = rssKb(pid);
    }
    kill(pid, SIGTERM);
    for (int k = 0; k < 200; ++k) {
        if (waitpid(pid, NULL, WNOHANG) == pid)
            goto done;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
done:
    xcb_disconnect(c);
    if (mapped < 0) {
        fprintf(stderr, "mapwatch: no window within %d ms\n", timeout);
        return 1;
    }
    printf("map_ms=%.2f rss_kb=%ld\n", mapped, kb);
    return 0;
}
