// Starting an external program in the background, never as our own child, and learning
// whether it started.
#pragma once

#include <string>

inline constexpr char kNullDevice[] = "/dev/null";

// The step of a start that failed.
enum class StartStep {
  None,                 // nothing failed: the program is running
  ReportChannel,        // the pipe that carries a failure back could not be made
  IntermediateProcess,  // the intermediate process could not be created
  ProgramProcess,       // the intermediate process could not create the program's process
  NullDevice,           // the null device could not be opened as standard input
  Execute,              // the program itself could not be executed (execve(2) failed)
};

// What became of a start.
struct StartResult {
  int error = 0;  // errno of the failed step; 0 when the program started
  StartStep step = StartStep::None;
  bool program_is_folder = false;  // after a failed execution: the program's path is a folder
  // After a failed execution: the program's path names something (stat(2) finds it). With
  // ENOENT this tells a missing program from one whose interpreter (a script's "#!" line) or
  // loader (an ELF program's PT_INTERP) is missing, which execve(2) reports alike.
  bool program_exists = false;
  bool Started() const { return error == 0; }
};

// Starts `program` (an absolute path, no PATH search) with argv {program, argument} and returns
// once it runs or a step has failed. An intermediate process starts it and ends at once, so the
// program is never our child and outlives us. It inherits only the standard descriptors (input
// from the null device), with SIGINT and SIGQUIT ignored and every other signal at its default;
// the caller's signal state and errno are as they were on return.
StartResult StartInBackground(const char* program, const std::string& argument) noexcept;
