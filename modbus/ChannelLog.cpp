#include "modbus/ChannelLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "modbus/Ansi.h"
#include "modbus/Common_Def.h"
#include "modbus/LocaleFormats.h"
#include "modbus/NativeFile.h"
#include "modbus/RunErrors.h"

namespace orbik {
namespace {

QStringList SplitIntoLines(const QString& text, const QDateTime& moment, const QString& tag) {
  if (text.isEmpty() || text.startsWith(QLatin1String("==="))) return {tag + text};
  const QString sep = TimeSeparator();
  const QTime time = moment.time();
  QString current = QStringLiteral("%1%2%3%4%5.%6: ")
                        .arg(time.hour(), 2, 10, QLatin1Char('0'))
                        .arg(sep)
                        .arg(time.minute(), 2, 10, QLatin1Char('0'))
                        .arg(sep)
                        .arg(time.second(), 2, 10, QLatin1Char('0'))
                        .arg(time.msec(), 3, 10, QLatin1Char('0')) +
                    tag;
  QStringList lines;
  for (const QChar ch : text) {
    if (ch == u'\r') {
      lines.append(current);
      current = tag;
    } else {
      current.append(ch);
    }
  }
  lines.append(current);
  return lines;
}

InputOutputError LogFileError(const QFile& file) {
  return InputOutputError(QStringLiteral("Ошибка ввода/вывода: файл протокола \"%1\" (%2)")
                              .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}

// Appending goes to the file's end as it is when the line is written, though others append to it
// too: the system does so for every write on an appending handle, but where appending is only a
// place set at the opening, the place is set again.
void ToEnd(QFile& file) {
#ifdef _WIN32
  file.seek(file.size());
#else
  Q_UNUSED(file);
#endif
}

}  // namespace

ChannelLog::ChannelLog(QString programFolder, Clock clock)
    : programFolder_(std::move(programFolder)),
      folder_(programFolder_ + QStringLiteral("Protocols")),
      clock_(std::move(clock)) {}

QString ChannelLog::FileName(const QDateTime& moment) const {
  // Made once a day rather than for every line.
  if (moment.date() != fileDay_) {
    fileDay_ = moment.date();
    fileName_ =
        folder_ + u'/' + fileDay_.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
  }
  return fileName_;
}

QFile& ChannelLog::DayFile(const QDateTime& moment) {
  const QString& name = FileName(moment);
  // Opened again, as an opening for each message would be, when the file under the day's name is
  // no longer the one held open: moved, deleted or replaced by someone.
  if (file_.isOpen() && file_.fileName() == name && FileIdentity(name) == fileIdentity_)
    return file_;
  file_.close();
  if (!QFileInfo(folder_).isDir()) {
    // Told by itself: the open that would follow fails only for want of the folder. Another
    // program may have made it meanwhile.
    if (const int error = MakeDirectory(folder_); error && !QFileInfo(folder_).isDir())
      throw InputOutputError(
          QStringLiteral("Ошибка ввода/вывода: не удалось создать папку протоколов \"%1\" (%2)")
              .arg(QDir::toNativeSeparators(folder_), SystemErrorText(error)));
  }
  file_.setFileName(name);
  // Every line goes to the system at once; a buffer of its own would only cost its allocation.
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
    throw LogFileError(file_);
  fileIdentity_ = FileIdentity(name);
  return file_;
}

void ChannelLog::Write(const QString& text) {
  const QDateTime moment = clock_();
  std::unique_lock<std::mutex> shared;
  if (fileLock_) shared = std::unique_lock(*fileLock_);
  QFile& file = DayFile(moment);
  // A file that failed a write is opened again for the next message.
  const auto failure = [&file] {
    const InputOutputError error = LogFileError(file);
    file.close();
    return error;
  };
  ToEnd(file);
  const QString tag = tag_.isEmpty() ? QString() : u'[' + tag_ + QStringLiteral("] ");
  QStringList lines = SplitIntoLines(text, moment, tag);
  if (nameFolder_ && file.size() == 0)
    lines = SplitIntoLines(
                QStringLiteral("Папка программы: ") + QDir::toNativeSeparators(programFolder_),
                moment, tag) +
            lines;
  for (const QString& line : lines) {
    if (file.write(ToAnsi(line) + "\r\n") < 0 || !file.flush()) throw failure();
    if (pane_) pane_->AddLine(line);
  }
}

}  // namespace orbik
