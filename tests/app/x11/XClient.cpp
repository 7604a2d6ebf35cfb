/*
 * Plays the user and a window manager from a second Xlib connection to the same display as the
 * program under test. Pointer and key input is faked through XTEST, while window closing and marks
 * are ClientMessage events sent straight to a window. Every sender ends with Sync, so the server
 * has processed the requests before the call returns. MarkWatcher hooks into the running Qt
 * application's native event stream. It catches client messages whose type equals MarkAtom() and
 * hands their first 32-bit word to its callback, so a test can wait for a mark to learn that
 * earlier input was taken.
 */
#include "tests/app/x11/XClient.h"

#include <QCoreApplication>
#include <QByteArray>

// After every Qt header: Xlib's macros (KeyPress, None, Bool...) would
// clash with Qt's names.
#include <xcb/xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xclient {
namespace {

// The header holds the connection as void* so that it needs no Xlib include; D turns it back into
// the Xlib type.
Display* D(void* display) {
    return static_cast<Display*>(display);
}

}  // namespace

XClient::XClient() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    // Without XTEST the connection is closed again and display_ stays null, which makes Ok()
    // false.
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return;
    }
    display_ = display;
    // False lets the server create the atom if no client has yet; atoms are shared by every client
    // of the server, so MarkWatcher in the program compares the same number.
    markAtom_ = XInternAtom(display, "MRV_TEST_MARK", False);
}

XClient::~XClient() {
    if (display_)
        XCloseDisplay(D(display_));
}

void XClient::Close(unsigned long window) {
    Display* d = D(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, XSendEvent delivers the event to the client that created the
    // window, which is the program.
    XSendEvent(d, window, False, NoEventMask, &event);
    Sync();
}

void XClient::Click(QPoint at) {
    Display* d = D(display_);
    // Screen -1 means the current screen; the move comes first, so the press and release happen at
    // `at`.
    XTestFakeMotionEvent(d, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    Sync();
}

unsigned long XClient::WindowAt(QPoint at) {
    Display* d = D(display_);
    const Window root = DefaultRootWindow(d);
    int x = 0, y = 0;
    Window child = 0;
    // Translating from the root to itself yields, in `child`, the root's child containing the
    // point, or None (0) over bare screen.
    XTranslateCoordinates(d, root, root, at.x(), at.y(), &x, &y, &child);
    return child;
}

void XClient::Key(unsigned long window, const char* keysym, bool ctrl) {
    Display* d = D(display_);
    // XTEST key events go to the focused window, so focus is given to the window before any key is
    // faked.
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    const KeyCode control = XKeysymToKeycode(d, XStringToKeysym("Control_L"));
    const KeyCode key = XKeysymToKeycode(d, XStringToKeysym(keysym));
    // Ctrl is pressed before the key and released after it, as in a real chord.
    if (ctrl)
        XTestFakeKeyEvent(d, control, True, CurrentTime);
    XTestFakeKeyEvent(d, key, True, CurrentTime);
    XTestFakeKeyEvent(d, key, False, CurrentTime);
    if (ctrl)
        XTestFakeKeyEvent(d, control, False, CurrentTime);
    Sync();
}

void XClient::Mark(unsigned long window, long number) {
    Display* d = D(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = markAtom_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = number;
    XSendEvent(d, window, False, NoEventMask, &event);
    Sync();
}

void XClient::Sync() {
    // False keeps the queued events; the call waits for a round trip to the server.
    XSync(D(display_), False);
}

MarkWatcher::MarkWatcher(unsigned long markAtom, std::function<void(long)> seen)
    : markAtom_(markAtom), seen_(std::move(seen)) {
    // The filter is installed on the QCoreApplication instance, so the application must exist
    // before a watcher is built.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

MarkWatcher::~MarkWatcher() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool MarkWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events that came through SendEvent; masking it lets marks sent by
    // XSendEvent match XCB_CLIENT_MESSAGE.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->type != markAtom_)
        return false;
    seen_(static_cast<long>(client->data.data32[0]));
    // Returning true consumes the mark, so Qt never handles it.
    return true;
}

}  // namespace xclient
