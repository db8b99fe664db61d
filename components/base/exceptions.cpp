/*
 * Turns escaped errors into messages and routes them. ForwardException calls the handler installed
 * through SetErrorHandler, or, while none is set, writes the program's short name and the message
 * to standard error.
 */
#include "exceptions.h"

#include <cerrno>
#include <cstdio>

namespace {

// The installed error handler; nullptr: standard error.
ErrorHandler installed_handler = nullptr;
constexpr const char* kUnknownError = "Unknown error";

}  // namespace

std::string ExceptionMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return kUnknownError;
  }
}

void SetErrorHandler(ErrorHandler handler) noexcept { installed_handler = handler; }

const char* ProgramName() noexcept { return program_invocation_short_name; }

void WriteException(const std::exception_ptr& error) noexcept {
  try {
    std::fprintf(stderr, "%s: %s\n", ProgramName(), ExceptionMessage(error).c_str());
  } catch (...) {
    std::fprintf(stderr, "%s: %s\n", ProgramName(), kUnknownError);
  }
}

void ForwardException(const std::exception_ptr& error) noexcept {
  if (installed_handler) installed_handler(error);
  else WriteException(error);
}
