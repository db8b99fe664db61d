// What is said when a program could not be started: a sentence in Russian for the message box
// and a line for standard error. Plain text, no toolkit.
#pragma once

#include <string>
#include <string_view>

#include "background_process.h"

// Why a step failed with `error`, in Russian, as the end of a sentence (small first letter,
// no full stop). `isFolder` tells a folder from a file without execute permission, which both
// fail with EACCES. Errors without a text of their own get strerror(3)'s.
std::string StartFailureReason(int error, bool isFolder);

// The message box's text, e.g. "Не удалось запустить проигрыватель /usr/bin/x: файл не найден."
// `programNoun` names what the program is, in the accusative ("проигрыватель").
std::string StartFailureMessage(std::string_view programNoun, std::string_view program,
                                const StartResult& result);

// One line for standard error, line break included, in the form of other command-line
// diagnostics: "<caller>: cannot start <program>: <strerror(3)>".
std::string StartFailureLine(std::string_view caller, std::string_view program,
                             const StartResult& result);
