// The one entry each tool program provides; a backend's own main calls it with the backend it built.
#pragma once

#include "DialogBackend.h"

// Runs the tool's application object on backend and returns the program's exit code.
int ToolMain(CDialogBackend& backend);
