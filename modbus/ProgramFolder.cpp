#include "modbus/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "Install_Def.h"
#include "modbus/Common_Def.h"
#include "modbus/NativeFile.h"

namespace orbik {
namespace {

// Makes the folder and every parent that does not exist, outermost first; 0, or the error number
// of the level that could not be made.
int MakePath(const QString& path) {
  if (QFileInfo(path).isDir()) return 0;
  const QString parent = QFileInfo(path).absolutePath();
  if (parent != path && !QFileInfo::exists(parent)) {
    if (const int error = MakePath(parent)) return error;
  }
  return MakeDirectory(path);
}

// 0 when the program may create files in the folder, else the error number. Asking the system
// for the permission would not do: root may write anywhere but on a read-only disk, and Windows
// answers by the read-only attribute alone. So a file is made there and removed at once.
int WriteProbe(const QString& folder) {
  const QString probe = folder + QStringLiteral(".OrbikData-probe-") +
                        QString::number(QCoreApplication::applicationPid());
  NativeFile file;
  if (const int error = file.Create(probe)) return error;
  file.Close();
  QFile::remove(probe);
  return 0;
}

QString Absolute(const QString& folder) {
  return QDir::cleanPath(QDir(folder).absolutePath());
}

QString WithSeparator(const QString& folder) {
  return folder.endsWith(u'/') ? folder : folder + u'/';
}

bool SameFolder(const QString& one, const QString& other) {
  const QString canonical = QFileInfo(one).canonicalFilePath();
  return !canonical.isEmpty() && canonical == QFileInfo(other).canonicalFilePath();
}

}  // namespace

ProgramPlaces ThisProgramsPlaces() {
#ifndef _WIN32
  // The XDG rule: a data home that is not an absolute path is ignored. Without it and without a
  // home there is no user's data folder: not the file system's root.
  const QString xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (!QDir::isAbsolutePath(xdgDataHome) && qEnvironmentVariableIsEmpty("HOME"))
    return {QCoreApplication::applicationDirPath(), QStringLiteral(ORBIK_INSTALL_BINDIR), {}};
#endif
  QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!QDir::isAbsolutePath(dataHome))
    dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  return {QCoreApplication::applicationDirPath(), QStringLiteral(ORBIK_INSTALL_BINDIR),
          dataHome + QStringLiteral("/OrbikData")};
}

QString DefaultProgramFolder(const ProgramPlaces& places) {
  const bool installed = SameFolder(places.executable, places.installed);
  const QString beside = Absolute(places.executable);
  if (!installed && WriteProbe(WithSeparator(beside)) == 0) return beside;
  return places.userData.isEmpty() ? QString() : Absolute(places.userData);
}

std::optional<QString> ChooseProgramFolder(const QString& folderOption, const ProgramPlaces& places,
                                           QString* error) {
  const auto fail = [error](const QString& text, const QString& folder, int code) {
    if (error) *error = text.arg(QDir::toNativeSeparators(folder), SystemErrorText(code));
    return std::nullopt;
  };
  QString folder;
  if (!folderOption.isEmpty()) {
    folder = Absolute(folderOption);
  } else {
    folder = DefaultProgramFolder(places);
    if (folder.isEmpty()) {
      if (error) *error = kNoUserDataFolder.toString();
      return std::nullopt;
    }
  }
  if (const int code = MakePath(folder))
    return fail(QStringLiteral("Не удалось создать папку программы \"%1\" (%2)"), folder, code);
  if (const int code = WriteProbe(WithSeparator(folder)))
    return fail(QStringLiteral("Папка программы \"%1\" закрыта для записи (%2)"), folder, code);
  return WithSeparator(folder);
}

std::optional<QString> ChooseProgramFolder(const QString& folderOption, QString* error) {
  return ChooseProgramFolder(folderOption, ThisProgramsPlaces(), error);
}

}  // namespace orbik
