// Opening the dialog, the data exchange and Port change.
#include <string>
#include <vector>

#include "tests/dialog/dialog_fixture.h"

namespace tarnlink::testing {
namespace {

TEST_F(DialogCoreTest, OpensWithTheSettingsEmptyIdentityAndOnlyConnect) {
  WriteFirmware(101);
  WriteFirmware(103);
  SetupSettings settings = Network("127.0.1.3");
  settings.subnet = "255.255.0.0";
  settings.configFile = "tarnix.cfg";
  dialog::SetupDialog& dlg = Open(settings);

  EXPECT_EQ(view_.Text(Control::kTarnIp), "127.0.1.3");
  EXPECT_EQ(view_.Text(Control::kSubnet), "255.255.0.0");
  EXPECT_EQ(view_.Text(Control::kConfigFile), "tarnix.cfg");
  EXPECT_EQ(view_.Selection(Control::kPortList), 0);
  EXPECT_EQ(view_.Selection(Control::kSpeedList), 0);
  // The template's "unknown" is never seen: the empty fields replace it.
  for (const Control identity :
       {Control::kSerialNumber, Control::kMacAddress, Control::kLoadedVersion, Control::kLoaderVersion})
    EXPECT_EQ(view_.Text(identity), "") << static_cast<int>(identity);
  EXPECT_EQ(view_.Text(Control::kNewestVersion), "1.03");
  EXPECT_EQ(dlg.m_newestVersion, 103);
  EXPECT_EQ(view_.statusTexts, std::vector<std::string>{""});
  EXPECT_EQ(view_.Buttons(), "10000");
  EXPECT_FALSE(view_.IsEnabled(Control::kSpeedList)) << "the network carries no speed";
  EXPECT_EQ(view_.focus, Control::kConnect);
  for (const Control address : {Control::kTarnIp, Control::kSubnet, Control::kGateway, Control::kHostIp})
    EXPECT_EQ(view_.typingLimits[address], 15) << static_cast<int>(address);
  EXPECT_EQ(view_.typingLimits.count(Control::kConfigFile), 0u) << "the configuration name has no limit";
  const auto& ports = view_.items[Control::kPortList];
  ASSERT_EQ(ports.size(), 20u);
  EXPECT_EQ(ports[0], "NETWORK");
  EXPECT_EQ(ports[19], "COM19");
  EXPECT_TRUE(view_.boxes.empty());
  EXPECT_EQ(probe_.GetCounters().transmissions, 0u) << "opening talks to no probe";
}

TEST_F(DialogCoreTest, StoredIndicesOutsideTheListsLeaveThemWithoutSelection) {
  SetupSettings settings = Network();
  settings.portIndex = 20;
  settings.speedIndex = 5;
  dialog::SetupDialog& dlg = Open(settings);
  EXPECT_EQ(view_.Selection(Control::kPortList), -1);
  EXPECT_EQ(view_.Selection(Control::kSpeedList), -1);
  EXPECT_TRUE(view_.IsEnabled(Control::kSpeedList)) << "port index 20 is not the network";
  ASSERT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.Settings().portIndex, -1);
  EXPECT_EQ(dlg.Settings().speedIndex, -1);
}

// Each address field refuses a 16th character in the save exchange; the fields before it are
// taken, the ones after it keep their values, and the operator is put on the edit at fault.
TEST_F(DialogCoreTest, TheSaveExchangeStopsAtTheFirstAddressLongerThan15Characters) {
  const Control order[] = {Control::kTarnIp, Control::kSubnet, Control::kGateway, Control::kHostIp};
  for (size_t fault = 0; fault < std::size(order); ++fault) {
    SCOPED_TRACE(fault);
    view_.boxes.clear();
    dialog::SetupDialog& dlg = Open(Network("1.1.1.1"));
    dlg.m_configFile = "kept.cfg";
    for (const Control edit : order) view_.Type(edit, "2.2.2.2");
    view_.Type(Control::kConfigFile, "typed.cfg");
    view_.Type(order[fault], "123.123.123.1234");

    EXPECT_FALSE(dlg.UpdateData(true));

    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0].text, "Please enter no more than 15 characters.");
    EXPECT_EQ(view_.boxes[0].caption, "Tarnlink");
    EXPECT_EQ(view_.boxes[0].icon, BoxIcon::kWarning);
    EXPECT_EQ(view_.focus, order[fault]);
    const std::string* fields[] = {&dlg.m_tarnIp, &dlg.m_subnet, &dlg.m_gateway, &dlg.m_hostIp};
    for (size_t i = 0; i < fault; ++i) EXPECT_EQ(*fields[i], "2.2.2.2") << i;
    EXPECT_EQ(*fields[fault], "123.123.123.1234");
    EXPECT_EQ(dlg.m_configFile, "kept.cfg");
  }
}

// The limit counts characters as the operator sees them, not the bytes that hold them.
TEST_F(DialogCoreTest, TheAddressLimitCountsCharacters) {
  dialog::SetupDialog& dlg = Open();
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "\xC3\xA9";  // U+00E9, two bytes each
  view_.Type(Control::kSubnet, fifteen);
  EXPECT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.m_subnet, fifteen);
  view_.Type(Control::kSubnet, fifteen + "1");
  EXPECT_FALSE(dlg.UpdateData(true));
}

TEST_F(DialogCoreTest, PortChangeKeepsTheSpeedListRuleAndShowsAFailedCheck) {
  dialog::SetupDialog& dlg = Open(Network());
  struct Case {
    int pick;
    bool speedEnabled;
  };
  for (const Case c : {Case{3, true}, Case{0, false}, Case{19, true}}) {
    view_.Pick(Control::kPortList, c.pick);
    dlg.OnPortChange();
    EXPECT_EQ(dlg.m_portIndex, c.pick);
    EXPECT_EQ(view_.IsEnabled(Control::kSpeedList), c.speedEnabled) << c.pick;
  }
  // The exchange's result is not examined: its message shows and the rule still holds.
  view_.Type(Control::kGateway, "1234567890123456");
  view_.Pick(Control::kPortList, 2);
  dlg.OnPortChange();
  EXPECT_EQ(view_.boxes.size(), 1u);
  EXPECT_TRUE(view_.IsEnabled(Control::kSpeedList));
}

}  // namespace
}  // namespace tarnlink::testing
