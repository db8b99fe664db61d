// The errors the component library raises, and the guard that keeps them out of the toolkit's
// C frames.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

// Every failure the library reports is an Exception carrying a readable message.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message of any error: what() for standard exceptions, a fixed text otherwise.
std::string ExceptionMessage(const std::exception_ptr& error);

// What becomes of an error that escaped a handler. The application installs its own (the
// error box); until then, and after SetErrorHandler(nullptr), the message is written to
// standard error. An error is never dropped.
using ErrorHandler = void (*)(const std::exception_ptr& error) noexcept;
void SetErrorHandler(ErrorHandler handler) noexcept;

// Hands an error that escaped a handler to the installed error handler.
void ForwardException(const std::exception_ptr& error) noexcept;

// Writes the error's message to standard error, after the program's name.
void WriteException(const std::exception_ptr& error) noexcept;

// The program's name: the name it was started by, without its folder.
const char* ProgramName() noexcept;

// Runs a handler body from a C callback: nothing may unwind through the toolkit,
// so every error goes to ForwardException instead.
template <class F>
void Guarded(F&& body) noexcept {
  try {
    body();
  } catch (...) {
    ForwardException(std::current_exception());
  }
}
