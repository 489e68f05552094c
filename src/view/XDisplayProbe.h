#pragma once

// Whether the X display named by DISPLAY can really be opened. freeglut ends the process when it
// cannot open its display, so the view asks first; a stale DISPLAY then only costs the labels.
bool CanOpenXDisplay();
