// Connection set-up before a reading run or a register probe: the window's connection settings
// copied into the transport, the channel opened with the run's fixed time-outs, the modem dialled.
#pragma once

#include <QString>

namespace orbik {

class ChannelLog;
class Messages;
class TModBusdrv;

// The window's connection settings, as they stand when the channel is set up.
struct ConnectionChoice {
  bool Tcp = false;    // cbTCP
  QString TcpHost;     // edADDR
  int TcpPort = 0;     // sePort
  QString PortName;    // cbCOM
  QString SpeedText;   // cbSpeed
  bool Echo = false;   // cbEcho ("M-Bus")
  bool Modem = false;  // cbModem
  QString DialString;  // edModem
};

// Copies the target of the channel into the transport's settings and logs the port line. A speed
// text that is not a whole number throws ConversionError naming the text, before anything else.
void PrepareChannel(TModBusdrv& bus, ChannelLog& log, const ConnectionChoice& choice);

// Opens the channel with the fixed values of a run (the modem's longer waits and more attempts
// only when `withModem`). On failure the code's text is shown and logged, and false returned.
bool OpenPreparedChannel(TModBusdrv& bus, ChannelLog& log, Messages& messages,
                         const ConnectionChoice& choice, bool withModem);

// Dials the modem: "AT", then the dial string, then waits for "CONNECT" until the operator asks to
// stop, or, with `connectTimeoutMs` above 0, until that much time has passed. True when
// connected; false when the run must end: no "OK" (shown and logged), a stop request (logged), a
// channel that can no longer be read or the time passed (the text shown and logged).
bool DialModem(TModBusdrv& bus, ChannelLog& log, Messages& messages, const QString& dialString,
               const bool& stopRequested, int connectTimeoutMs = 0);

}  // namespace orbik
