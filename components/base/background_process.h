// Starting an external program in the background, never as our own child.
#pragma once

#include <string>

// Starts `program` (an absolute path, no PATH search) with argv = {program, argument},
// standard input from /dev/null, SIGINT and SIGQUIT ignored, and the caller's environment,
// working directory, standard output and error, process group and session.
// An intermediate process starts it and ends at once; only that process is waited for,
// so the program is never our child and outlives us. While that happens SIGINT and SIGQUIT
// are ignored and SIGCHLD is blocked in the caller; everything is restored afterwards.
// The outcome is not observed: a missing program or a failed fork is silently ignored.
void StartInBackground(const char* program, const std::string& argument) noexcept;
