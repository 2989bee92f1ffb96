// A program folder of orbik-collect for end-to-end tests, with its INI file's profiles pointed at
// simulated gateways, and the ОРБИК-307 meters those gateways serve.
#pragma once

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include "modbus/Ansi.h"
#include "tests/support/SimProcess.h"
#include "tools/IniFile.h"
#include "tools/Profiles.h"

namespace orbik {

inline const QString kToday = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
inline const QString kMonthDay = QDate::currentDate().toString(QStringLiteral("MMdd"));

// An ОРБИК-307 meter at `address` with the slots V1 and T1 and the given records; its clock after
// them.
inline QString Meter(int address, const QString& factory, const QString& records,
                     const QString& clock = QStringLiteral("2024-03-10 12:00:00")) {
  return QStringLiteral("meter %1\nmodel 307\nclock %2\nfactory \"%3\"\nconfig 10 30 F0\n")
             .arg(address)
             .arg(clock, factory) +
         records;
}

// Hourly records of 5 March 2024; a run from that date starts at its hour 17, as the window's.
inline QString Hours(int from, int to) {
  QString text;
  for (int hour = from; hour <= to; ++hour)
    text += QStringLiteral("hourly 2024-03-05 %1 %1 50\n").arg(hour);
  return text;
}

// A program folder with its INI file, and gateways to point its profiles at.
class Folder {
 public:
  QString Path() const { return dir.path() + u'/'; }

  // Starts a gateway with `scenario` (on `port`, or a free one); false with the reason in Error().
  bool StartGateway(SimProcess& sim, const QString& scenario, const QStringList& extra = {},
                    int port = 0) {
    const QString path = dir.filePath(QStringLiteral("scenario-%1.txt").arg(++scenarios_));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(scenario.toUtf8()) < 0) return false;
    file.close();
    return sim.Start(
        QStringList{"--tcp", QString::number(port), "--family", "orbik30x", "--scenario", path} +
        extra);
  }

  void AddProfile(const QString& name, int port, const QString& addresses, bool hourly = true,
                  bool daily = false, bool events = false) {
    Profile profile;
    profile.cbTCP = true;
    profile.edADDR = QStringLiteral("127.0.0.1");
    profile.sePort = port;
    profile.cbSpeed = QStringLiteral("19200");
    profile.edAddress = addresses;
    profile.cbArcHour = hourly;
    profile.cbArcDay = daily;
    profile.cbLog = events;
    IniFile ini(Path() + QStringLiteral("OrbikData.ini"));
    SaveProfile(ini, name, profile);
  }

  QStringList FileLines(const QString& factory, const QString& suffix) const {
    QFile file(Path() +
               QStringLiteral("Data/%1/ОРБИК-307/%2/%3%4").arg(kToday, factory, kMonthDay, suffix));
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("<no file>")};
    const QByteArray bytes = file.readAll();
    if (!bytes.endsWith("\r\n")) return {QStringLiteral("<no CR LF at the end>")};
    return FromAnsi(bytes.chopped(2)).split(QStringLiteral("\r\n"));
  }

  QStringList LogLines() const {
    QFile file(Path() + QStringLiteral("Protocols/%1.log").arg(kToday));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return FromAnsi(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }

  // The lines of one profile's run in the log.
  QStringList LinesOf(const QString& profile) const {
    return LogLines().filter(u'[' + profile + QStringLiteral("] "));
  }

  QTemporaryDir dir;

 private:
  int scenarios_ = 0;
};

}  // namespace orbik
