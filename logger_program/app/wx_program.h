// The logger program on the wx backend: every edition's entry point runs this with its edition.
#ifndef ZKDLW_WX_PROGRAM_H
#define ZKDLW_WX_PROGRAM_H

// Runs the program of the edition until its main window closes; the program's result.
int RunOnDisplay(int edition, const char* programName);

#endif
