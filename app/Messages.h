// The operator's message box as the non-window parts of the program see it. The message dialog
// of the main window implements it; each call shows the text modally and gives the button pressed.
#pragma once

#include <QString>

namespace orbik {

inline constexpr int kResultOk = 1;
inline constexpr int kResultCancel = 2;
inline constexpr int kResultYes = 6;
inline constexpr int kResultNo = 7;

class Messages {
 public:
  virtual ~Messages() = default;
  virtual int ShowError(const QString& text) = 0;
  virtual int ShowConf(const QString& text) = 0;
  virtual int ShowInf(const QString& text) = 0;
  virtual int ShowCont(const QString& text) = 0;
};

}  // namespace orbik
