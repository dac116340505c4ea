#include "app/settings.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tarnlink {
namespace {

int ReadInt(const QSettings& store, const char* name, int fallback) {
  bool ok = false;
  const int value = store.value(name).toInt(&ok);
  return ok ? value : fallback;
}

std::string ReadText(const QSettings& store, const char* name, const std::string& fallback) {
  const QVariant value = store.value(name);
  if (!value.isValid()) return fallback;
  // A hand-edited value with commas comes back from the INI store as a list; keep it as typed.
  if (value.userType() == QMetaType::QStringList) return value.toStringList().join(',').toStdString();
  if (!value.canConvert<QString>()) return fallback;
  return value.toString().toStdString();
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

SetupSettings LoadSetupSettings() {
  QSettings store(kSettingsOrganisation, kSettingsApplication);
  store.beginGroup(kSettingsSection);
  const SetupSettings defaults;
  SetupSettings settings;
  settings.speedIndex = ReadInt(store, "Baudrate", defaults.speedIndex);
  settings.portIndex = ReadInt(store, "ComPort", defaults.portIndex);
  settings.tarnIp = ReadText(store, "TarnIP", defaults.tarnIp);
  settings.subnet = ReadText(store, "Subnet", defaults.subnet);
  settings.gateway = ReadText(store, "Gateway", defaults.gateway);
  settings.hostIp = ReadText(store, "HostIP", defaults.hostIp);
  settings.configFile = ReadText(store, "ConfigFile", defaults.configFile);
  return settings;
}

void StoreSetupSettings(const SetupSettings& settings) {
  QSettings store(kSettingsOrganisation, kSettingsApplication);
  store.beginGroup(kSettingsSection);
  store.setValue("Baudrate", settings.speedIndex);
  store.setValue("ComPort", settings.portIndex);
  store.setValue("TarnIP", Text(settings.tarnIp));
  store.setValue("Subnet", Text(settings.subnet));
  store.setValue("Gateway", Text(settings.gateway));
  store.setValue("HostIP", Text(settings.hostIp));
  store.setValue("ConfigFile", Text(settings.configFile));
  store.endGroup();
  store.sync();
}

}  // namespace tarnlink
