#pragma once
// Desktop message and input hooks that do nothing on this platform.

int WinMessagePop(int kind);                     // 0
int WinMessageBox(const char* text);             // 0
void SetMousetrailState(bool on);                // no effect
int ConvertChar2Wchar(char* from, wchar_t* to);  // 0, nothing converted
