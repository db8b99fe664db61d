#include "start_failure_text.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kReasonMissing = "файл не найден";
// The program's file exists, but execve(2) still says ENOENT: the interpreter its "#!" line
// names, or the loader an ELF program asks for, is missing.
constexpr const char* kReasonHelperMissing =
    "файл есть, но не найдено то, что нужно для его запуска";
constexpr const char* kReasonFolder = "это папка, а не программа";
constexpr const char* kReasonNotExecutable = "нет права на запуск файла";
// A file other than the program may not be opened (EACCES on the null device).
constexpr const char* kReasonNoAccess = "нет доступа к файлу";
constexpr const char* kReasonUnknownFormat = "неизвестный формат исполняемого файла";
constexpr const char* kReasonNoProcess = "не удалось создать процесс";
constexpr const char* kReasonNullDevicePrefix = "не удалось открыть ";
constexpr const char* kReasonOtherPrefix = "системная ошибка ";
constexpr const char* kMessagePrefix = "Не удалось запустить ";
constexpr const char* kLineCannotStart = ": cannot start ";
constexpr const char* kLineNullDevicePrefix = "cannot open ";

// The reasons worded alike whatever failed, for every other error that creating a pipe or a
// process, opening the null device or executing a program can give. Our own wording, not the
// C library's: that one follows the locale (another language, or a legacy encoding in the
// middle of a UTF-8 sentence), and the message box is in Russian and UTF-8 everywhere.
struct Wording {
  int error;
  const char* reason;
};
constexpr Wording kWordings[] = {
    {ELOOP, "на пути слишком много символических ссылок или они образуют петлю"},
    {EMFILE, "открыто слишком много файлов"},
    {ENFILE, "в системе открыто слишком много файлов"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {ENOTDIR, "часть пути не является папкой"},
    {E2BIG, "слишком длинные аргументы или окружение"},
    {ETXTBSY, "файл сейчас открыт на запись"},
    {EPERM, "запуск запрещён системой"},
    {EIO, "ошибка ввода-вывода"},
    {EISDIR, "то, что нужно для его запуска, оказалось папкой"},
    {ELIBBAD, "то, что нужно для его запуска, повреждено"},
    {EINVAL, "исполняемый файл повреждён"},
    {ENXIO, "устройство недоступно"},
    {ENODEV, "устройство недоступно"},
    {ENOSYS, "система не поддерживает создание процессов"},
    {EINTR, "прервано сигналом"},
    {EFAULT, "не задан файл программы"},
};

std::string Joined(std::string_view first, std::string_view second) {
  std::string text(first);
  text += ": ";
  text += second;
  return text;
}

}  // namespace

std::string StartFailureReason(const StartResult& result) {
  const bool execution = result.step == StartStep::Execute;
  switch (result.error) {
    case ENOENT:
      return execution && result.program_exists ? kReasonHelperMissing : kReasonMissing;
    case EACCES:
      if (!execution) return kReasonNoAccess;
      return result.program_is_folder ? kReasonFolder : kReasonNotExecutable;
    case ENOEXEC:
      return kReasonUnknownFormat;
    case EAGAIN:
    case ENOMEM:
      return kReasonNoProcess;
    default:
      break;
  }
  for (const Wording& wording : kWordings)
    if (wording.error == result.error) return wording.reason;
  return kReasonOtherPrefix + std::to_string(result.error);
}

std::string StartFailureMessage(std::string_view program_noun, std::string_view program,
                                const StartResult& result) {
  std::string reason = StartFailureReason(result);
  if (result.step == StartStep::NullDevice) {
    reason = Joined(std::string(kReasonNullDevicePrefix) + kNullDevice, reason);
  }
  std::string text = kMessagePrefix;
  text += program_noun;
  text += ' ';
  return Joined(text + std::string(program), reason) + '.';
}

std::string StartFailureLine(std::string_view caller, std::string_view program,
                             const StartResult& result) {
  // strerror(3) words the reason in the language of the locale's messages and in the
  // encoding of its characters, as the terminal expects; the rest of the line is ASCII, the
  // program's path bytes as they are.
  std::string reason = std::strerror(result.error);
  if (result.step == StartStep::NullDevice) {
    reason = Joined(std::string(kLineNullDevicePrefix) + kNullDevice, reason);
  }
  std::string line(caller);
  line += kLineCannotStart;
  return Joined(line + std::string(program), reason) + '\n';
}
