#include "testkit/forwarding_media.h"

namespace tarnlink::testing {
namespace {

// The port object the channel holds: every call goes to the reopenable port, and its end closes
// that port.
class OpenedPort final : public SerialPort {
 public:
  explicit OpenedPort(ReopenableSerialPort& port) : port_(port) {}
  ~OpenedPort() override { port_.Close(); }
  OpenedPort(const OpenedPort&) = delete;
  OpenedPort& operator=(const OpenedPort&) = delete;

  bool Configure() override { return port_.Configure(); }
  bool SetSpeed(uint32_t speedBps) override { return port_.SetSpeed(speedBps); }
  int ReadByte(uint8_t* byte) override { return port_.ReadByte(byte); }
  int Write(const uint8_t* bytes, size_t length) override { return port_.Write(bytes, length); }
  bool ClearError() override { return port_.ClearError(); }

 private:
  ReopenableSerialPort& port_;
};

}  // namespace

std::unique_ptr<SerialPort> ReopenableSerialPort::Open(std::string_view name) {
  if (!OpenPort(name)) return nullptr;
  return std::make_unique<OpenedPort>(*this);
}

}  // namespace tarnlink::testing
