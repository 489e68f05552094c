/*
 * Holds one X connection from constructor to destructor; a failed open leaves display_ null and
 * IsOpen() false.
 */
#include "XDisplayProbe.h"

#include <X11/Xlib.h>

#include <cstdlib>

CXDisplayProbe::CXDisplayProbe() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return;
    display_ = XOpenDisplay(name);
}

CXDisplayProbe::~CXDisplayProbe() {
    if (display_ != nullptr) XCloseDisplay(display_);
}
