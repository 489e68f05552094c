#pragma once
// A connection to the X display named by DISPLAY, opened to learn whether it can be: freeglut ends
// the process when it cannot open its display, so the view asks first; a stale DISPLAY then only
// costs the labels.
//
// The connection is held until freeglut has opened its own. Closing it first could leave the server
// with no client at all, and an X server (Xvfb, say) resets then: a glutInit that connects during
// the reset fails and ends the process.

struct _XDisplay;

class CXDisplayProbe {
public:
    // Tries to open the display DISPLAY names; nothing when it is unset or empty.
    CXDisplayProbe();
    // Closes the connection, if it was opened.
    ~CXDisplayProbe();
    CXDisplayProbe(const CXDisplayProbe&) = delete;
    CXDisplayProbe& operator=(const CXDisplayProbe&) = delete;

    bool IsOpen() const { return display_ != nullptr; }
    // The open connection (null when none), for as long as the probe lives.
    _XDisplay* GetDisplay() const { return display_; }

private:
    _XDisplay* display_ = nullptr;
};
