// The module's entry routine: the platform's start-up code for a loadable
// module runs first; the module adds no work and no failure of its own.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
