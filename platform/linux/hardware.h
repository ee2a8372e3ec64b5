// The Linux hardware sources, with their roots open to tests.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hardware.h"

namespace quorvex::platform {

// Display controllers from the PCI devices under `sys_root`/bus/pci, named from the first
// readable PCI name database of `pci_ids`; disk drives under `sys_root`/block; firmware and
// system names under `sys_root`/class/dmi/id; the kernel release under `proc_root`.
class TLinuxMachineInfo final : public IMachineInfo {
 public:
  TLinuxMachineInfo(std::string sys_root, std::vector<std::string> pci_ids, std::string proc_root);

  std::vector<std::optional<std::string>> VideoControllerNames() override;
  std::vector<TDiskDriveInfo> DiskDrives() override;
  std::vector<TBiosInfo> BiosInfos() override;
  std::optional<std::string> KernelRelease() override;
  uint64_t TotalPhysicalMemory() override;
  int LogicalProcessorCount() override;

 private:
  std::string FSysRoot;
  std::vector<std::string> FPciIds;
  std::string FProcRoot;
};

// The PCI name database's names for a device, as lspci gives them: "Vendor Device",
// "Vendor Device 1234" for an unlisted device, "Device 10de:1234" for an unlisted vendor; from
// the first database that can be read. Throws std::runtime_error when none can.
std::string PciDeviceName(const std::vector<std::string>& databases, uint16_t vendor,
                          uint16_t device);
// The same from one database's text.
std::string PciDeviceNameIn(std::istream& database, uint16_t vendor, uint16_t device);
// A vendor or device id as sysfs writes it ("0x8086"): hex digits after an optional "0x",
// at most 0xffff; nullopt for anything else.
std::optional<uint16_t> ParsePciId(std::string_view text);

}  // namespace quorvex::platform
