// What is said when a program could not be started: a sentence in Russian for the message box
// and a line for standard error. Plain text, no toolkit.
#pragma once

#include <string>
#include <string_view>

#include "background_process.h"

// Why the start failed, in Russian and UTF-8 whatever the locale, as the end of a sentence
// (small first letter, no full stop). Every error that the steps can give has a wording of its
// own; any other is "системная ошибка N". ENOENT from the execution of a program that exists
// says that what it needs to run is missing (its interpreter or loader); EACCES tells a
// folder from a file without execute permission, and both from a null device that may not be
// opened. The wording of ENOENT and EISDIR refers to the program as "его".
std::string StartFailureReason(const StartResult& result);

// The message box's text, e.g. "Не удалось запустить проигрыватель /usr/bin/x: файл не найден."
// `program_noun` names what the program is, in the accusative ("проигрыватель").
std::string StartFailureMessage(std::string_view program_noun, std::string_view program,
                                const StartResult& result);

// One line for standard error, line break included, in the form of other command-line
// diagnostics: "<caller>: cannot start <program>: <strerror(3)>", the reason as the C library
// words it in the locale's language and character encoding.
std::string StartFailureLine(std::string_view caller, std::string_view program,
                             const StartResult& result);
