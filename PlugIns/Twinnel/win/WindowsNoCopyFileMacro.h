// <windows.h> for the mirror window's code. frmMain declares CopyFile, which <windows.h> turns into
// CopyFileW with a macro; the window never calls the Win32 function of that name, so the macro goes here,
// in this one place.
#pragma once

#include <windows.h>
#include <commctrl.h>

#undef CopyFile
