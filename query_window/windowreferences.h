#pragma once

#include "toolkit/windowref.h"

class QueryWindow;
class InstructionsWindow;

// The two windows are reached only through these references.
extern toolkit::WindowRef<QueryWindow> Form1;
extern toolkit::WindowRef<InstructionsWindow> Form2;
