#include "collect/CollectionState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include "app/KindTexts.h"

namespace orbik {
namespace {

constexpr int kFormat = 1;

// A meter's entry: its model and factory number, apart so that no text can run into the other.
QString MeterKey(const QString& model, const QString& factoryNumber) {
  return QJsonDocument(QJsonArray{model, factoryNumber}).toJson(QJsonDocument::Compact);
}

// The kind by its file's suffix: H0, A0, ..., LOGZ.
QString KindKey(ArchiveKind kind) {
  QString suffix = TextsOf(kind).suffix;
  return suffix.left(suffix.indexOf(u'.'));
}

}  // namespace

CollectionState::CollectionState(QString path) : path_(std::move(path)) {
  QFile file(path_);
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    problem_ = QStringLiteral("не удалось прочитать \"%1\": %2")
                   .arg(QDir::toNativeSeparators(path_), file.errorString());
    return;
  }
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isObject() ||
      document.object().value(QStringLiteral("format")).toInt() != kFormat) {
    problem_ = QStringLiteral("файл \"%1\" повреждён: собранное не учитывается")
                   .arg(QDir::toNativeSeparators(path_));
    return;
  }
  meters_ = document.object().value(QStringLiteral("meters")).toObject();
}

RecordPosition CollectionState::Collected(const QString& model, const QString& factoryNumber,
                                          ArchiveKind kind) const {
  std::lock_guard lock(mutex_);
  const QJsonObject entry =
      meters_.value(MeterKey(model, factoryNumber)).toObject().value(KindKey(kind)).toObject();
  const QDateTime key =
      QDateTime::fromString(entry.value(QStringLiteral("last")).toString(), Qt::ISODate);
  const int count = entry.value(QStringLiteral("count")).toInt();
  if (!key.isValid() || count < 1) return {};
  return {QDateTime(key.date(), key.time(), Qt::UTC), count};
}

bool CollectionState::Note(const QString& model, const QString& factoryNumber, ArchiveKind kind,
                           const RecordPosition& written) {
  if (!written.IsSet()) return true;
  const RecordPosition noted = Collected(model, factoryNumber, kind);
  std::lock_guard lock(mutex_);
  if (RecordPosition::Later(noted, written) == noted) return true;
  const QString meter = MeterKey(model, factoryNumber);
  QJsonObject kinds = meters_.value(meter).toObject();
  kinds.insert(KindKey(kind),
               QJsonObject{{QStringLiteral("last"), written.key.toString(Qt::ISODate)},
                           {QStringLiteral("count"), written.count}});
  meters_.insert(meter, kinds);

  QDir().mkpath(QFileInfo(path_).path());
  QSaveFile file(path_);
  const QJsonObject root{{QStringLiteral("format"), kFormat}, {QStringLiteral("meters"), meters_}};
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
    problem_ = QStringLiteral("не удалось записать \"%1\": %2")
                   .arg(QDir::toNativeSeparators(path_), file.errorString());
    return false;
  }
  return true;
}

QString CollectionState::Problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

}  // namespace orbik
