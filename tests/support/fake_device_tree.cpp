/*
 * Lays out a Linux-style sysfs tree and device folder inside one temporary directory, so the port
 * listing can run over devices this machine lacks. Each public Add method builds the device's own
 * folder and its driver link, then hands the tty to AddClassTty. AddClassTty writes the class
 * device's dev file, links it back to its device and from sys/class/tty, and adds the node under
 * dev. A name can be added only once, because making a link that already exists throws.
 */
#include "tests/support/fake_device_tree.h"

#include <fstream>

namespace tarnlink::testing {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // Each write replaces the file and ends it with a newline, as sysfs attribute files end.
  std::ofstream(file) << text << '\n';
}

void Link(const fs::path& target, const fs::path& link) {
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);
}

void WriteUsbDevice(const fs::path& device, const UsbFacts& usb) {
  Write(device / "idVendor", usb.vendorId);
  Write(device / "idProduct", usb.productId);
  if (!usb.manufacturer.empty()) Write(device / "manufacturer", usb.manufacturer);
  if (!usb.product.empty()) Write(device / "product", usb.product);
  if (!usb.serial.empty()) Write(device / "serial", usb.serial);
}

}  // namespace

FakeDeviceTree::FakeDeviceTree() {
  fs::create_directories(sys() / "class" / "tty");
  fs::create_directories(dev());
}

void FakeDeviceTree::AddClassTty(const std::string& name, const fs::path& classDevice,
                                 const fs::path& device) {
  fs::create_directories(classDevice);
  Write(classDevice / "dev", "188:0");
  // The links are relative, as in sysfs, so they resolve wherever the temporary directory lies: a
  // class device at .../ttyUSB0/tty/ttyUSB0 with device .../ttyUSB0 gets "../..".
  if (!device.empty()) Link(fs::relative(device, classDevice), classDevice / "device");
  Link(fs::relative(classDevice, sys() / "class" / "tty"), sys() / "class" / "tty" / name);
  AddNode(name);
}

void FakeDeviceTree::AddUsbSerial(const std::string& name, const std::string& driver,
                                  const std::string& usbDevice, const UsbFacts& usb) {
  const fs::path device = sys() / "devices/pci0000:00/0000:00:14.0/usb1" / usbDevice;
  WriteUsbDevice(device, usb);
  const fs::path port = device / (usbDevice + ":1.0") / name;
  fs::create_directories(port);
  // The driver link is absolute and is made before its target folder exists, which a symbolic link
  // allows.
  Link(sys() / "bus/usb-serial/drivers" / driver, port / "driver");
  fs::create_directories(sys() / "bus/usb-serial/drivers" / driver);
  AddClassTty(name, port / "tty" / name, port);
}

void FakeDeviceTree::AddAcm(const std::string& name, const std::string& usbDevice, const UsbFacts& usb) {
  const fs::path device = sys() / "devices/pci0000:00/0000:00:14.0/usb1" / usbDevice;
  WriteUsbDevice(device, usb);
  const fs::path interface = device / (usbDevice + ":1.0");
  fs::create_directories(sys() / "bus/usb/drivers/cdc_acm");
  Link(sys() / "bus/usb/drivers/cdc_acm", interface / "driver");
  AddClassTty(name, interface / "tty" / name, interface);
}

void FakeDeviceTree::AddUart(const std::string& name, int type) {
  const fs::path port = sys() / "devices/platform/serial8250" / (name + "-port");
  fs::create_directories(sys() / "bus/platform/drivers/serial8250");
  Link(sys() / "bus/platform/drivers/serial8250", port / "driver");
  const fs::path classDevice = port / "tty" / name;
  AddClassTty(name, classDevice, port);
  // Written after AddClassTty, which is what creates the class device's folder.
  Write(classDevice / "type", std::to_string(type));
}

void FakeDeviceTree::AddVirtual(const std::string& name) {
  // An empty device path means the tty gets no device link.
  AddClassTty(name, sys() / "devices/virtual/tty" / name, {});
}

void FakeDeviceTree::AddById(const std::string& linkName, const std::string& name) {
  Link(fs::path("../..") / name, dev() / "serial/by-id" / linkName);
}

void FakeDeviceTree::AddNode(const std::string& name) { Write(dev() / name, ""); }

}  // namespace tarnlink::testing
