// The data window: the meters of the store and their records.
#pragma once

#include <QWidget>

namespace orbik {

class TDataForm : public QWidget {
  Q_OBJECT

 public:
  TDataForm(QString programFolder, QWidget* parent = nullptr);
  ~TDataForm() override;

  // Chooses the meter of that model and factory number, when the store has it.
  void ShowMeter(const QString& model, const QString& factoryNumber);

 private:
  QString programFolder_;
};

}  // namespace orbik
