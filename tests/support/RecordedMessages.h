// The operator's message box for tests: every error shown is kept; confirmations are declined.
#pragma once

#include <QStringList>

#include "app/Messages.h"

namespace orbik {

class RecordedMessages : public Messages {
 public:
  QStringList errors;
  QStringList others;  // the texts of the other kinds of box

  int ShowError(const QString& text) override {
    errors << text;
    return kResultOk;
  }
  int ShowConf(const QString& text) override {
    others << text;
    return kResultNo;
  }
  int ShowInf(const QString& text) override {
    others << text;
    return kResultOk;
  }
  int ShowCont(const QString& text) override {
    others << text;
    return kResultNo;
  }
};

}  // namespace orbik
