// The gateway's address as the operator types it: four decimal numbers 0 to 255 joined by points.
#pragma once

#include <QHostAddress>
#include <QString>

namespace orbik {

// Leading zeros are decimal (010 is ten); a name is never looked up. False when `text` is not such
// an address.
bool ParseDottedIPv4(const QString& text, QHostAddress& address);

}  // namespace orbik
