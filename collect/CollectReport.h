// What orbik-collect prints while it works and at its end. On a terminal each running profile has
// a progress line that is redrawn in place; elsewhere (cron mail, the systemd journal) plain lines
// are printed as kinds end. What the window would show in a dialog goes to standard error. Lives
// on the main thread; the profiles' threads post to it.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "collect/CollectResults.h"
#include "store/ChannelClaims.h"

namespace orbik {

class CollectReport : public QObject {
  Q_OBJECT

 public:
  CollectReport(std::FILE* out, std::FILE* err, bool terminal, QObject* parent = nullptr);

  // Nothing but failures: no progress, no lines of what ended.
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  // Whether standard output is a terminal.
  static bool OutputIsTerminal();

  // From any thread.
  void PostStatus(const QString& profile, const QString& status);
  void PostEvent(const QString& profile, const QString& line);
  void PostMessage(const QString& profile, const QString& text);

  // On the main thread.
  void ProfileEnded(const QString& profile);
  void Print(const QString& text);
  void PrintError(const QString& text);

  // The table of what every profile came to: a row per meter, a column per kind read.
  static QString Summary(const std::vector<ProfileResult>& results);
  // The channels of a round shared with other collectors: who collected which, and how it went.
  static QString Channels(const std::vector<ChannelClaims::Collection>& collections);
  // The summary's last lines: where the files are, the records written and the time taken.
  static QString Totals(const std::vector<ProfileResult>& results, const QString& dataFolder,
                        qint64 elapsedMs);

 private:
  void Status(const QString& profile, const QString& status);
  void Above(std::FILE* stream, const QString& line);
  void Erase();
  void Draw();

  std::FILE* out_;
  std::FILE* err_;
  bool terminal_;
  bool quiet_ = false;
  QStringList order_;                    // the running profiles, in the order they started
  QHash<QString, QString> status_;       // their progress lines
  QHash<QString, QElapsedTimer> since_;  // how long each has been running
  int drawn_ = 0;                        // lines of progress on the screen
  QTimer redraw_;                        // progress is drawn at most this often
  QTimer clock_;                         // and at least this often, for the times shown
};

}  // namespace orbik
