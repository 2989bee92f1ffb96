// The register probe: one hundred consecutive holding registers of one meter read into the log,
// to look into a meter's registers by hand. It works alike for every meter family.
#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>

#include "app/ConnectionSetup.h"

namespace orbik {

class ChannelLog;
class Messages;
class TModBusdrv;

// What the probe reads from the main window when it starts.
struct ProbeRequest {
  bool ShowLog = false;   // cbShowLog: log every frame
  QString AddressText;    // edAddress: only its first number counts
  int StartRegister = 0;  // SpinEdit1, without bounds
  ConnectionChoice Connection;
};

inline constexpr int kProbeRegisterCount = 100;
// The request's address is one byte, and an answer from 255 would begin with the byte FF that
// the transport drops as line noise, so no meter at 255 can ever be read. The probe does not
// apply the reading run's limit of 250.
inline constexpr int kMaxProbeAddress = 254;

// The whole probe: the address taken, the channel prepared and opened without the modem, the
// reads, the channel closed. Every failure before the reads is shown with ShowError and ends the
// probe; nothing stays open. `stopRequested` ends it after the read in progress (the window sets
// it when the operator closes the window; the probe has no stop button).
void RunRegisterProbe(TModBusdrv& bus, ChannelLog& log, Messages& messages,
                      const ProbeRequest& request, const bool& stopRequested);

// The reads on an open channel, one register each from `startRegister` on, the request carrying
// the register modulo 65536. Each value that the meter gives is logged as "r = value" with r as
// counted and the value unsigned, high byte first; a failed read logs nothing and the next
// follows.
void ReadProbeRegisters(TModBusdrv& bus, ChannelLog& log, std::uint8_t address,
                        qint64 startRegister, const bool& stopRequested);

}  // namespace orbik
