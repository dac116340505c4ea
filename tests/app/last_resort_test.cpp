// The dialog's last resort: an exception that would escape main ends the tool with exit status 1
// and one line saying what went wrong, also one thrown by a command's work on the worker thread.
#include <QApplication>
#include <QTimer>
#include <sstream>
#include <stdexcept>

#include "app/setup_app.h"
#include "link/link.h"
#include "platform/udp_socket.h"
#include "testkit/forwarding_media.h"
#include "testkit/switched_media.h"
#include "tests/app/app_fixture.h"

namespace tarnlink {
namespace {

using testing::DialogTest;

TEST(LastResort, AnEscapingExceptionBecomesExitStatusOneAndALine) {
  const struct {
    std::function<int()> body;
    int status;
    std::string says;
  } cases[] = {
      {[] { return 0; }, 0, ""},
      {[] { return 3; }, 3, ""},
      {[]() -> int { throw std::runtime_error("the disk is gone"); }, 1,
       "tarnlink: stopped by an unexpected error: the disk is gone\n"},
      {[]() -> int { throw 42; }, 1, "tarnlink: stopped by an unexpected error\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(RunWithLastResort(c.body, err), c.status) << c.says;
    EXPECT_EQ(err.str(), c.says);
  }
}

// A socket layer that breaks in a way the link never expects.
// The system's socket is made before the forwarding base that needs it.
struct SystemSocketHolder {
  std::unique_ptr<UdpSocket> system = NewSystemUdpSocket();
};
class ThrowingSocket final : private SystemSocketHolder, public testing::ForwardingUdpSocket {
 public:
  ThrowingSocket() : ForwardingUdpSocket(*system) {}
  bool StartLayer() override { throw std::runtime_error("socket layer broke"); }
};

// Thrown on the worker thread, the exception would end the process there; it ends the dialog
// instead and reaches the last resort through the application's start-up.
TEST_F(DialogTest, AnExceptionInACommandsWorkReachesTheLastResort) {
  ThrowingSocket socket;
  const testing::MediaInstall install(&probe_.media_, nullptr, &socket, nullptr);
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<CSetupDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>("connectButton")->click();
  });
  std::ostringstream err;
  const int status =
      RunWithLastResort([this] { return RunSetupDialog(context_, portRoots_, boxes_, kTestFallback); }, err);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err.str(), "tarnlink: stopped by an unexpected error: socket layer broke\n");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(QFile::exists(settings_.File())) << "nothing stored";
}

}  // namespace
}  // namespace tarnlink
