// What is said when a program could not be started: a sentence in Russian for the message box
// and a line for standard error. Plain text, no toolkit.
#pragma once

#include <string>
#include <string_view>

#include "background_process.h"

// Why the start failed, in Russian and UTF-8 whatever the locale, as the end of a sentence (small
// first letter, no full stop); an error without a wording of its own is "системная ошибка N".
std::string StartFailureReason(const StartResult& result);

// The message box's text, e.g. "Не удалось запустить проигрыватель /usr/bin/x: файл не найден."
// `program_noun` names what the program is, in the accusative ("проигрыватель").
std::string StartFailureMessage(std::string_view program_noun, std::string_view program,
                                const StartResult& result);

// "<caller>: cannot start <program>: <strerror(3)>\n", as other command-line diagnostics are:
// the reason in the locale's language and character encoding.
std::string StartFailureLine(std::string_view caller, std::string_view program,
                             const StartResult& result);
