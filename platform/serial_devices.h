#pragma once
// The serial devices this machine has now, with what the system knows of each: for the operator's
// port listing, the device map and the dialog's Port list.
//
// On Linux the facts are read from sysfs (/sys/class/tty and the devices behind it) and the
// stable names from udev's /dev/serial/by-id links. Both roots can be moved, so that a listing runs
// over a prepared tree. Only devices the kernel shows are listed; nothing is inferred from names.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnlink {

struct DeviceRoots {
  std::filesystem::path sys = "/sys";
  std::filesystem::path dev = "/dev";
};

struct SerialDevice {
  std::string name;            // the kernel's name: ttyUSB0, ttyACM1, ttyS0
  std::filesystem::path path;  // the device node: /dev/ttyUSB0 (under DeviceRoots::dev)
  std::string driver;          // ftdi_sio, cdc_acm, serial8250, ...; empty when none is bound
  // From the USB device the port belongs to; empty for ports that are not on USB.
  std::string vendorId;  // four hex digits, as the device reports them
  std::string productId;
  std::string manufacturer;
  std::string product;
  std::string serialNumber;
  std::filesystem::path byId;  // udev's stable /dev/serial/by-id name; empty when there is none
  bool mayOpen = false;        // this user may read and write the node

  // "FT232R USB UART (A12345)": the product and its serial number, as far as the device tells
  // them; empty when it tells neither.
  std::string Description() const;
};

// Every serial device present, ordered by kind and number (ttyACM0, ttyS0, ttyS1, ttyUSB0 ...).
// A legacy ttyS name without a UART behind it is not a device and is left out.
std::vector<SerialDevice> ListSerialDevices(const DeviceRoots& roots = {});

// The device among `devices` that `path` leads to (through any symbolic links); nullptr when none.
const SerialDevice* FindSerialDevice(const std::vector<SerialDevice>& devices,
                                     const std::filesystem::path& path, const DeviceRoots& roots = {});

// The node that a device path leads to through its links (a device map entry, a by-id name), each
// /dev path read inside roots.dev, so that a prepared tree's absolute links stay in it.
std::filesystem::path DeviceNodeIn(const std::filesystem::path& path, const DeviceRoots& roots = {});

// The process that holds the device locked, as another Tarnlink does while it has the port open;
// nullopt when none is known.
std::optional<long> SerialDeviceHolder(const std::filesystem::path& device);

}  // namespace tarnlink
