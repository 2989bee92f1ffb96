// Which channel the transport has open.
#pragma once

namespace orbik {

enum class ChannelKind { Closed, Serial, Tcp };

}  // namespace orbik
