/* Asks top-level windows to close as their title bar's button would: WM_DELETE_WINDOW.
 *   wmclose WINDOW-ID...   (decimal, as xdotool prints them) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

static xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    /* Waits for the server's reply, which the caller must free; free(NULL) is harmless when the
       request failed. */
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

int main(int argc, char **argv)
{
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "wmclose: no display\n");
        return 1;
    }
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t del = atom(c, "WM_DELETE_WINDOW");
    for (int i = 1; i < argc; ++i) {
        xcb_client_message_event_t ev;
        memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        /* Base 0 also accepts hexadecimal IDs with a 0x prefix. */
        ev.window = (xcb_window_t)strtoul(argv[i], NULL, 0);
        ev.type = protocols;
        ev.data.data32[0] = del;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        /* With an empty event mask the X server delivers the event to the client that created the
           window, which then decides how to close. */
        xcb_send_event(c, 0, ev.window, XCB_EVENT_MASK_NO_EVENT, (const char *)&ev);
    }
    /* Requests are only buffered until now; without the flush they could be lost at the
       disconnect. */
    xcb_flush(c);
    xcb_disconnect(c);
    return 0;
}
