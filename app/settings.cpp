/*
 * Writes the seven values into one group of the organisation's QSettings store: the two list
 * indexes as integers, the five texts converted from std::string.
 */
#include "app/settings.h"

#include <QSettings>
#include <QString>

namespace tarnlink {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void StoreSetupSettings(const SetupSettings& settings) {
  QSettings store(kSettingsOrganisation, kSettingsApplication);
  store.beginGroup(kSettingsSection);
  store.setValue(kBaudrateKey, settings.speedIndex);
  store.setValue(kComPortKey, settings.portIndex);
  store.setValue(kTarnIpKey, Text(settings.tarnIp));
  store.setValue(kSubnetKey, Text(settings.subnet));
  store.setValue(kGatewayKey, Text(settings.gateway));
  store.setValue(kHostIpKey, Text(settings.hostIp));
  store.setValue(kConfigFileKey, Text(settings.configFile));
  store.endGroup();
  // Pushes the values to storage now rather than when the store is destroyed; its status is never
  // checked.
  store.sync();
}

}  // namespace tarnlink
