// The errors the component library raises, and the guard that keeps them out of GTK's C frames.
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

// Hands an error that escaped a handler to the application's error handling.
void ForwardException(const std::exception_ptr& error) noexcept;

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
