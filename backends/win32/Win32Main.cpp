// The Windows entry of each tool: builds the Win32 backend and runs the tool on it.
#include "ToolMain.h"
#include "Win32Backend.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, PWSTR, int) {
  CWin32Backend backend(hInstance);
  return ToolMain(backend);
}
