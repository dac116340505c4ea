#include <windows.h>

#include "platform/port_names.h"
#include "platform/serial_port.h"

namespace tarnlink {
namespace {

constexpr DWORD kInputQueueBytes = 1500;   // one largest link frame
constexpr DWORD kOutputQueueBytes = 4500;  // an enveloped largest frame, with room
constexpr DWORD kReadWaitMs = 110;         // what one byte's read may take at most

// A read of one byte returns after at most 100 ms + 10 ms when nothing arrives; a write may take
// 10 ms per byte + 100 ms.
constexpr COMMTIMEOUTS kTimeouts{
    /*ReadIntervalTimeout=*/100,
    /*ReadTotalTimeoutMultiplier=*/10,
    /*ReadTotalTimeoutConstant=*/100,
    /*WriteTotalTimeoutMultiplier=*/10,
    /*WriteTotalTimeoutConstant=*/100,
};

// One open port: the handle is the object's from the open until the object goes.
class Win32SerialPort final : public SerialPort {
 public:
  explicit Win32SerialPort(HANDLE handle) : handle_(handle) {}
  ~Win32SerialPort() override { CloseHandle(handle_); }
  Win32SerialPort(const Win32SerialPort&) = delete;
  Win32SerialPort& operator=(const Win32SerialPort&) = delete;

  bool Configure() override {
    if (!SetupComm(handle_, kInputQueueBytes, kOutputQueueBytes)) return false;
    COMMPROP properties{};
    if (!GetCommProperties(handle_, &properties)) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) return false;
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    // With DSR sensitivity the driver drops every byte while DSR is low, and the probe's line
    // need not drive DSR: the modem lines are ignored.
    dcb.fDsrSensitivity = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // After a line error the driver refuses reads and writes until ClearCommError; the channel
    // clears after every failure, so no byte of a damaged frame passes unnoticed.
    dcb.fAbortOnError = TRUE;
    if (!SetCommState(handle_, &dcb)) return false;
    COMMTIMEOUTS timeouts = kTimeouts;
    if (!SetCommTimeouts(handle_, &timeouts)) return false;
    // Bytes that arrived before the port was ours belong to no exchange of this tool.
    PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    return true;
  }

  bool SetSpeed(uint32_t speedBps) override {
    if (speedBps == 0) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) return false;
    // What was already written leaves at the old speed before the line changes.
    FlushFileBuffers(handle_);
    dcb.BaudRate = speedBps;
    if (!SetCommState(handle_, &dcb)) return false;
    // The driver decides which speeds it takes; read back to see whether it took this one.
    DCB now{};
    now.DCBlength = sizeof now;
    return GetCommState(handle_, &now) && now.BaudRate == speedBps;
  }

  int ReadByte(uint8_t* byte) override {
    const DWORD start = GetTickCount();
    DWORD got = 0;
    if (ReadFile(handle_, byte, 1, &got, nullptr)) return got == 1 ? 1 : 0;
    // A failed read (a line error with fAbortOnError, an adapter pulled out) returns at once;
    // it still takes its time, so the channel's retries until its time-out do not spin.
    const DWORD spent = GetTickCount() - start;
    if (spent < kReadWaitMs) Sleep(kReadWaitMs - spent);
    return -1;
  }

  int Write(const uint8_t* bytes, size_t length) override {
    if (length > MAXDWORD) return -1;
    DWORD written = 0;
    // When the write time-out passes, WriteFile succeeds with what went out so far.
    if (!WriteFile(handle_, bytes, static_cast<DWORD>(length), &written, nullptr)) return -1;
    return static_cast<int>(written);
  }

  bool ClearError() override {
    DWORD errors = 0;
    COMSTAT status{};
    return ClearCommError(handle_, &errors, &status);
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::unique_ptr<SerialPort> SystemSerialPorts::Open(std::string_view name) {
  const auto path = ResolvePortName(name);
  if (path.empty()) return nullptr;
  // Share mode 0: a COM port is never shared, a second open (ours or another program's) is
  // refused. OPEN_EXISTING: the port must exist. No overlapped I/O: every call waits itself.
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // The driver may have raised DTR and RTS on opening; drop them before anything on the line
  // resets. A port without modem lines refuses this, which is as good.
  EscapeCommFunction(handle, CLRDTR);
  EscapeCommFunction(handle, CLRRTS);
  return std::make_unique<Win32SerialPort>(handle);
}

}  // namespace tarnlink
