/*
 * Stubs that ignore their arguments; ConvertChar2Wchar leaves its destination buffer unwritten.
 */
#include "Common/PlatHooks.h"

int WinMessagePop(int) { return 0; }
int WinMessageBox(const char*) { return 0; }
void SetMousetrailState(bool) {}
int ConvertChar2Wchar(char*, wchar_t*) { return 0; }
