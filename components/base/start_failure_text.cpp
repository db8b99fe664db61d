#include "start_failure_text.h"

#include <cerrno>
#include <cstring>

namespace {

// The program's file does not exist (ENOENT).
constexpr const char* kReasonMissing = "файл не найден";
// The program's path names a folder (EACCES on a folder).
constexpr const char* kReasonFolder = "это папка, а не программа";
// The file may not be executed (EACCES otherwise).
constexpr const char* kReasonNotExecutable = "нет права на запуск файла";
// Neither a program for this machine nor a script with an interpreter line (ENOEXEC).
constexpr const char* kReasonUnknownFormat = "неизвестный формат исполняемого файла";
// No process could be created (EAGAIN, ENOMEM).
constexpr const char* kReasonNoProcess = "не удалось создать процесс";
// Opening the child's standard input failed; the reason follows.
constexpr const char* kReasonNullDevicePrefix = "не удалось открыть ";
// The message box's sentence: this, the noun, a blank, the program, ": ", the reason, ".".
constexpr const char* kMessagePrefix = "Не удалось запустить ";
// Between the caller's name and the program on the line for standard error.
constexpr const char* kLineCannotStart = ": cannot start ";
// Before the null device on that line, when opening it failed.
constexpr const char* kLineNullDevicePrefix = "cannot open ";

std::string Joined(std::string_view first, std::string_view second) {
  std::string text(first);
  text += ": ";
  text += second;
  return text;
}

}  // namespace

std::string StartFailureReason(int error, bool isFolder) {
  switch (error) {
    case ENOENT:
      return kReasonMissing;
    case EACCES:
      return isFolder ? kReasonFolder : kReasonNotExecutable;
    case ENOEXEC:
      return kReasonUnknownFormat;
    case EAGAIN:
    case ENOMEM:
      return kReasonNoProcess;
    default:
      return std::strerror(error);
  }
}

std::string StartFailureMessage(std::string_view programNoun, std::string_view program,
                                const StartResult& result) {
  std::string reason = StartFailureReason(result.error, result.programIsFolder);
  if (result.step == StartStep::NullDevice) {
    reason = Joined(std::string(kReasonNullDevicePrefix) + kNullDevice, reason);
  }
  std::string text = kMessagePrefix;
  text += programNoun;
  text += ' ';
  return Joined(text + std::string(program), reason) + '.';
}

std::string StartFailureLine(std::string_view caller, std::string_view program,
                             const StartResult& result) {
  std::string reason = std::strerror(result.error);
  if (result.step == StartStep::NullDevice) {
    reason = Joined(std::string(kLineNullDevicePrefix) + kNullDevice, reason);
  }
  std::string line(caller);
  line += kLineCannotStart;
  return Joined(line + std::string(program), reason) + '\n';
}
