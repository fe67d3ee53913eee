// Starting other programs: always with an argument vector, never through a shell, never waiting
// for them to finish.
#ifndef KALV_PLATFORM_PROCESS_H
#define KALV_PLATFORM_PROCESS_H

#include <string>
#include <vector>

namespace platform {

// A program this process started and may still end; id 0 means none.
struct Process {
    int id = 0;
};

// The program file argv[0] names: itself when it holds a '/', else the first executable file of
// that name on PATH; empty when there is none. Found before forking, so a child only calls execve.
std::string FindProgram(const std::string& name);

// argv[0] names the program: a path when it holds a '/', else it is searched on PATH.
// extraEnvironment holds "NAME=value" entries added to (or replacing in) our own environment.
// On failure the result has id 0 and error (when given) receives the system's error number.
Process StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {},
                     int* error = nullptr);

// Starts a program that is never ended or asked about again; it leaves nothing behind when it
// exits. Returns 0 or the system's error number.
int StartDetachedProcess(const std::vector<std::string>& argv);

// True while the started program runs; one that has finished is collected and forgotten.
bool IsRunning(Process& process);

// Kills the started program at once and forgets it.
void EndProcess(Process& process);

}  // namespace platform

#endif
