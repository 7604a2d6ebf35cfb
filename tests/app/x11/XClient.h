#pragma once

// The user's mouse and keyboard and a window manager, as a second client of
// the X server the program runs on: what they send reaches the program the
// way real input does, through its connection to the server.

#include <QAbstractNativeEventFilter>
#include <QPoint>

#include <functional>

namespace xclient {

class XClient {
public:
    // Connects to $DISPLAY; Ok() tells whether that worked and the server
    // has the XTEST extension.
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    bool Ok() const { return display_ != nullptr; }

    // The close box: WM_DELETE_WINDOW in WM_PROTOCOLS, as a window manager
    // sends it.
    void Close(unsigned long window);
    // The pointer moves to `at` (screen coordinates) and the left button
    // clicks there.
    void Click(QPoint at);
    // The top-level window a click at `at` reaches, 0 over the bare screen.
    unsigned long WindowAt(QPoint at);
    // `window` gets the keyboard (as a window manager gives it), then the
    // key named by its X keysym ("s", "Escape") is pressed and released,
    // with Ctrl held when asked.
    void Key(unsigned long window, const char* keysym, bool ctrl);
    // A mark behind what was sent before it: the program takes it from its
    // queue after everything sent earlier (see MarkWatcher).
    void Mark(unsigned long window, long number);
    unsigned long MarkAtom() const { return markAtom_; }
    // Returns once the server has handled everything sent so far.
    void Sync();

private:
    void* display_ = nullptr;
    unsigned long markAtom_ = 0;
};

// Calls `seen` with the number of each mark as the program takes it from
// its X queue; the mark goes no further.
class MarkWatcher : public QAbstractNativeEventFilter {
public:
    MarkWatcher(unsigned long markAtom, std::function<void(long)> seen);
    ~MarkWatcher() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    unsigned long markAtom_;
    std::function<void(long)> seen_;
};

}  // namespace xclient
