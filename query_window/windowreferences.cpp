/*
 * Defines the two window references that the other files share.
 */
#include "query_window/windowreferences.h"

toolkit::WindowRef<QueryWindow> Form1;
toolkit::WindowRef<InstructionsWindow> Form2;
