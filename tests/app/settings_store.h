#pragma once
// A per-test settings store: points the per-user settings and the COM device map at a fresh
// temporary folder, so no test reads or writes the operator's own ~/.config.
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace tarnlink::testing {

class TemporarySettings {
 public:
  TemporarySettings() {
    previous_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", dir_.path().toUtf8().constData(), 1);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
  }
  ~TemporarySettings() { setenv("XDG_CONFIG_HOME", previous_.c_str(), 1); }

  QString Folder() const { return dir_.path(); }
  QString File() const { return dir_.path() + "/Korvane/Tarnlink.conf"; }

  // Raw access to the section, as another program (or an older version) would have left it.
  void Put(const char* name, const QVariant& value) {
    QSettings store("Korvane", "Tarnlink");
    store.setValue(QString("Setup Revuda-DUZ/") + name, value);
  }
  QVariant Get(const char* name) const {
    QSettings store("Korvane", "Tarnlink");
    return store.value(QString("Setup Revuda-DUZ/") + name);
  }

 private:
  QTemporaryDir dir_;
  std::string previous_;
};

}  // namespace tarnlink::testing
