#pragma once
// A sysfs tree and a device folder laid out as Linux lays them out for serial ports (USB serial
// adapters, CDC ACM devices, 8250 UARTs, consoles without a device), for running the port listing
// over devices this machine does not have.
#include <filesystem>
#include <string>

#include "testkit/temp_dir.h"

namespace tarnlink::testing {

struct UsbFacts {
  std::string vendorId, productId, manufacturer, product, serial;
};

class FakeDeviceTree {
 public:
  FakeDeviceTree();
  std::filesystem::path sys() const { return dir_ / "sys"; }
  std::filesystem::path dev() const { return dir_ / "dev"; }

  // ttyUSBn behind a usb-serial driver (ftdi_sio, cp210x ...) on USB device `usbDevice` ("1-1").
  void AddUsbSerial(const std::string& name, const std::string& driver, const std::string& usbDevice,
                    const UsbFacts& usb);
  // ttyACMn on interface 0 of USB device `usbDevice`, driven by cdc_acm.
  void AddAcm(const std::string& name, const std::string& usbDevice, const UsbFacts& usb);
  // ttySn of the 8250 driver; type 0 means no UART is behind the name.
  void AddUart(const std::string& name, int type);
  // A tty without a device behind it (tty0, console).
  void AddVirtual(const std::string& name);
  // dev/serial/by-id/linkName -> ../../name, as udev makes it.
  void AddById(const std::string& linkName, const std::string& name);
  // The tty's device node, a plain file here.
  void AddNode(const std::string& name);

 private:
  void AddClassTty(const std::string& name, const std::filesystem::path& classDevice,
                   const std::filesystem::path& device);
  TempDir dir_;
};

}  // namespace tarnlink::testing
