/*
 * Answers a reading run's questions from the fields of a saved profile, and derives from the same
 * fields the key by which profiles on one channel are recognised.
 */
#include "collect/ProfileRunHost.h"

#include <QFileInfo>

#include "modbus/DottedIPv4.h"
#include "modbus/SerialLine.h"

namespace orbik {

ProfileRunHost::ProfileRunHost(Profile profile, bool showLog, QDateTime start)
    : profile_(std::move(profile)), showLog_(showLog), start_(std::move(start)) {}

ConnectionChoice ProfileRunHost::Connection() const {
  ConnectionChoice choice;
  choice.Tcp = profile_.cbTCP;
  choice.TcpHost = profile_.edADDR;
  choice.TcpPort = profile_.sePort;
  choice.PortName = profile_.cbCOM;
  choice.SpeedText = profile_.cbSpeed;
  choice.Echo = profile_.cbEcho;
  choice.Modem = profile_.cbModem;
  choice.DialString = profile_.edModem;
  return choice;
}

int ProfileRunHost::FamilyIndex() const {
  // A family number that names no family leaves the window's family list without a choice.
  return profile_.cbDevice >= 0 && profile_.cbDevice <= 2 ? profile_.cbDevice : -1;
}

// The kind's number is the index into the ticks, so their order must follow ArchiveKind. A ticked
// kind still counts as unticked when the family's rules untick it; with no family (-1) the ticks
// alone decide.
bool ProfileRunHost::KindTicked(ArchiveKind kind) const {
  const bool ticks[kArchiveKindCount] = {
      profile_.cbArcHour, profile_.cbArcDay, profile_.cbArcMonth, profile_.cbArcInt,
      profile_.cbArcEDay, profile_.cbLog,    profile_.cbLogZ};
  const int family = FamilyIndex();
  return ticks[static_cast<int>(kind)] &&
         !(family >= 0 && FamilyRulesUntick(static_cast<DeviceFamily>(family), kind));
}

QString ChannelKey(const Profile& profile) {
  if (profile.cbTCP) {
    // The same gateway written in two ways is one channel, read as the transport reads it.
    QHostAddress address;
    // Text that does not parse as a dotted address goes into the key as written.
    const QString host =
        ParseDottedIPv4(profile.edADDR, address) ? address.toString() : profile.edADDR;
    return QStringLiteral("tcp %1:%2").arg(host).arg(profile.sePort);
  }
  const QString device = SerialLine::DevicePath(profile.cbCOM);
  // Links to one device resolve to the same path and so give one key. The canonical path is empty
  // when the device does not exist, and then the unresolved path serves.
  const QString canonical = QFileInfo(device).canonicalFilePath();
  return QStringLiteral("serial ") + (canonical.isEmpty() ? device : canonical);
}

}  // namespace orbik
