#include "tools/RegisterProbe.h"

#include <exception>
#include <optional>

#include "app/AddressList.h"
#include "app/ChannelLock.h"
#include "app/Messages.h"
#include "modbus/ChannelLog.h"
#include "modbus/ModBus_Drv.h"
#include "modbus/RunErrors.h"

namespace orbik {
namespace {

// The meter's address from the front of the address field, or nothing after the operator has
// been told why there is none.
std::optional<std::uint8_t> ProbeAddress(QString text, Messages& messages) {
  int address = 0;
  if (!TakeNumber(text, address)) {
    messages.ShowError(QStringLiteral("Нет допустимых адресов"));
    return std::nullopt;
  }
  if (address > kMaxProbeAddress) {
    messages.ShowError(QStringLiteral("Адрес не может быть больше %1").arg(kMaxProbeAddress));
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(address);
}

void Probe(TModBusdrv& bus, ChannelLog& log, Messages& messages, const ProbeRequest& request,
           const bool& stopRequested) {
  bus.Settings.ShowLog = request.ShowLog ? 1 : 0;
  const std::optional<std::uint8_t> address = ProbeAddress(request.AddressText, messages);
  if (!address) return;
  PrepareChannel(bus, log, request.Connection);
  ChannelLock lock;  // held until the probe ends
  if (lock.Take(log.ProgramFolder(), log, messages, request.Connection, false, stopRequested) !=
      ChannelLock::Outcome::Taken)
    return;
  if (!OpenPreparedChannel(bus, log, messages, request.Connection, false)) return;
  bus.Settings.MeterAddress = *address;
  ReadProbeRegisters(bus, log, *address, request.StartRegister, stopRequested);
  bus.CloseChannel();
}

}  // namespace

void RunRegisterProbe(TModBusdrv& bus, ChannelLog& log, Messages& messages,
                      const ProbeRequest& request, const bool& stopRequested) {
  try {
    Probe(bus, log, messages, request, stopRequested);
  } catch (const std::exception& error) {
    // A speed that is no number, or a log file that cannot be written: the probe ends with
    // nothing left open, and the operator sees why.
    const QString text = dynamic_cast<const RunError*>(&error)
                             ? static_cast<const RunError&>(error).Message()
                             : QString::fromLocal8Bit(error.what());
    try {
      if (bus.Kind() != TModBusdrv::ChannelKind::Closed) bus.CloseChannel();
    } catch (const RunError&) {
      // The log that could not be written is what the operator is about to be told.
    }
    messages.ShowError(text);
  }
}

void ReadProbeRegisters(TModBusdrv& bus, ChannelLog& log, std::uint8_t address,
                        qint64 startRegister, const bool& stopRequested) {
  for (qint64 r = startRegister; r < startRegister + kProbeRegisterCount && !stopRequested; ++r) {
    std::uint16_t count = 1;
    QByteArray data;
    if (bus.ReadHoldingRegisters(address, static_cast<std::uint16_t>(r), count, data) != ERR_OK)
      continue;
    // An answer without the two bytes of a register holds no value to show.
    if (data.size() < 2) continue;
    const unsigned value =
        static_cast<std::uint8_t>(data[0]) * 256u + static_cast<std::uint8_t>(data[1]);
    log.Write(QStringLiteral("%1 = %2").arg(r).arg(value));
  }
}

}  // namespace orbik
