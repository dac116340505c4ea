#pragma once
// The operations that the serial channel needs from a COM port, as one small table. The system's
// implementation sits on termios, on Windows on the communications functions; tests put a pty or
// a scripted port behind the channel (a Link is built on the port opener it drives,
// link/link.h).
//
// An open returns the port as an object of its own: two open ports are two objects, and a port
// is closed when its object goes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tarnlink {

// One open serial port.
class SerialPort {
 public:
  virtual ~SerialPort() = default;  // closes the port

  // Raw 8N1 at 9600 bit/s: no parity, no flow control, modem lines ignored, HUPCL off.
  virtual bool Configure() = 0;
  // Changes the line speed; false when the line cannot take the speed.
  virtual bool SetSpeed(uint32_t speedBps) = 0;
  // Reads one byte, waiting at most about 110 ms: 1 a byte came, 0 nothing came, -1 failure.
  virtual int ReadByte(uint8_t* byte) = 0;
  // Writes the bytes, waiting at most 10 ms per byte + 100 ms; the number written, or -1.
  virtual int Write(const uint8_t* bytes, size_t length) = 0;
  // Clears the port's error state after a failed read or write; false when that fails.
  virtual bool ClearError() = 0;
};

// Opens serial ports by name.
class SerialPortOpener {
 public:
  virtual ~SerialPortOpener() = default;

  // Opens the port by its name ("COM3", "\\.\COM12"; see platform/port_names.h) for reading and
  // writing, exclusively and without making it the controlling terminal. DTR and RTS are dropped
  // at once, so that opening does not reset what hangs on the line. nullptr when it cannot be
  // opened.
  virtual std::unique_ptr<SerialPort> Open(std::string_view name) = 0;
};

// The machine's real serial ports.
class SystemSerialPorts final : public SerialPortOpener {
 public:
  std::unique_ptr<SerialPort> Open(std::string_view name) override;
};

}  // namespace tarnlink
