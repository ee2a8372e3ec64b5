// Hardware names, memory and processors: sysfs, the PCI name database, procfs, sysinfo(2).
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/linux/hardware.h"

#include "common/text.h"

namespace quorvex::platform {
namespace {

// Processors do come and go, but the program judges the machine it was started on.
const int g_processors_at_start = [] {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure, which becomes 0; a count above INT_MAX is clamped so the
  // narrowing cast stays in range.
  return n > 0 ? static_cast<int>(std::min<long>(n, INT_MAX)) : 0;
}();

// Without the blanks and control characters at both ends.
std::string Trim(std::string_view text) {
  // Any byte up to 32 counts as blank, including tab, newline and other control characters; the
  // unsigned cast keeps bytes of 0x80 and above, so UTF-8 text is never cut. For example, "
  // 0x030000\n" becomes "0x030000".
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return std::string(text.substr(b, e - b));
}

std::optional<std::string> ReadTrimmed(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // A read error after opening gives nullopt rather than partial text; an empty file gives an
  // empty string.
  if (in.bad()) return std::nullopt;
  return Trim(text.str());
}

std::optional<std::string> LinkName(const std::string& path) {
  char buf[PATH_MAX];
  // readlink writes no NUL, so the returned length bounds the view; n <= 0 covers a missing entry,
  // something that is not a link, and an empty target.
  ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  if (n <= 0) return std::nullopt;
  std::string_view target(buf, static_cast<size_t>(n));
  // This keeps only the last step, so "../../../0000:00:02.0" becomes "0000:00:02.0"; with no
  // slash, npos + 1 wraps to 0 and the whole target is kept.
  return std::string(target.substr(target.rfind('/') + 1));
}

// Entries of `dir` sorted by name, so that the order does not depend on the file system.
std::vector<std::string> SortedEntries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  // An unreadable folder throws instead of looking like a machine without such devices.
  if (!d) throw std::runtime_error("cannot read " + dir + ": " + std::strerror(errno));
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Hex4(uint16_t value) {
  char buf[8];
  // Four zero-padded lowercase digits, as the database writes ids: 0x10de becomes "10de".
  std::snprintf(buf, sizeof buf, "%04x", value);
  return buf;
}

}  // namespace

std::optional<uint16_t> ParsePciId(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
    // Checking after each digit keeps the value within 16 bits, so "0x10000" or a long string is
    // refused before the uint32_t could overflow.
    if (value > 0xffff) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

std::string PciDeviceNameIn(std::istream& database, uint16_t vendor, uint16_t device) {
  const std::string vendor_id = Hex4(vendor), device_id = Hex4(device);
  std::string vendor_name, device_name, line;
  bool in_vendor = false;
  // Vendors start in the first column, their devices after one tab, subsystems after two;
  // the device classes ("C ...") follow all vendors.
  while (std::getline(database, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '\t') {
      // Once the vendor is found, the next unindented line ends its device block.
      if (in_vendor || line.starts_with("C ")) break;
      // A vendor line looks like "10de  Name": four id digits, then blanks. The Trim after
      // substr(5) drops the second blank.
      if (line.size() > 6 && line.compare(0, 4, vendor_id) == 0 && line[4] == ' ') {
        vendor_name = Trim(std::string_view(line).substr(5));
        in_vendor = true;
      }
    } else if (in_vendor && line.size() > 5 && line[1] != '\t' &&
               line.compare(1, 4, device_id) == 0 && line[5] == ' ') {
      // Listed without a name, the device stays unnamed: a later line does not name it.
      device_name = Trim(std::string_view(line).substr(6));
      break;
    }
  }
  // With vendor 0x10de absent, this gives "Device 10de:1234". With the vendor present but device
  // 0x1234 absent, the next line gives "<vendor> Device 1234".
  if (vendor_name.empty()) return "Device " + vendor_id + ":" + device_id;
  if (device_name.empty()) return vendor_name + " Device " + device_id;
  return vendor_name + " " + device_name;
}

std::string PciDeviceName(const std::vector<std::string>& databases, uint16_t vendor,
                          uint16_t device) {
  // Only the first database that opens is searched. A later one is used only when earlier ones
  // cannot be opened, not when they lack the device.
  for (const std::string& path : databases) {
    std::ifstream in(path);
    if (in) return PciDeviceNameIn(in, vendor, device);
  }
  std::string tried;
  for (const std::string& path : databases) tried += (tried.empty() ? "" : ", ") + path;
  throw std::runtime_error("no PCI name database could be read (" + tried + ")");
}

TLinuxMachineInfo::TLinuxMachineInfo(std::string sys_root, std::vector<std::string> pci_ids,
                                     std::string proc_root)
    : FSysRoot(std::move(sys_root)), FPciIds(std::move(pci_ids)), FProcRoot(std::move(proc_root)) {}

std::vector<std::optional<std::string>> TLinuxMachineInfo::VideoControllerNames() {
  const std::string dir = FSysRoot + "/bus/pci/devices/";
  std::vector<std::optional<std::string>> names;
  // There is one entry per display controller, in sorted bus order. An entry is nullopt when its
  // ids cannot be read or parsed, so the controller is still counted.
  for (const std::string& entry : SortedEntries(dir)) {
    const std::string base = dir + entry + "/";
    // Base class 03: display controllers (VGA, XGA, 3D and others).
    auto device_class = ReadTrimmed(base + "class");
    // The class file holds for example "0x030000", and the prefix picks base class 03.
    if (!device_class || !device_class->starts_with("0x03")) continue;
    const auto vendor_text = ReadTrimmed(base + "vendor"),
               device_text = ReadTrimmed(base + "device");
    const auto vendor = vendor_text ? ParsePciId(*vendor_text) : std::nullopt;
    const auto device = device_text ? ParsePciId(*device_text) : std::nullopt;
    if (!vendor || !device) {
      names.emplace_back(std::nullopt);
      continue;
    }
    names.emplace_back(PciDeviceName(FPciIds, *vendor, *device));
  }
  return names;
}

std::vector<TDiskDriveInfo> TLinuxMachineInfo::DiskDrives() {
  const std::string dir = FSysRoot + "/block/";
  std::vector<TDiskDriveInfo> drives;
  for (const std::string& entry : SortedEntries(dir)) {
    const std::string base = dir + entry + "/device";
    // Loop, RAM, zram, device-mapper and RAID block devices have no device of their own.
    auto device = LinkName(base);
    if (!device) continue;
    TDiskDriveInfo drive;
    // The bus name is the last step of the subsystem link. For example, bus "scsi" and device
    // "0:0:0:0" give "scsi\0:0:0:0"; the Identifier stays unset without that link.
    if (auto bus = LinkName(base + "/subsystem")) drive.Identifier = *bus + "\\" + *device;
    std::string caption;
    auto model = ReadTrimmed(base + "/model");
    if (!model) model = ReadTrimmed(base + "/name");  // MMC and SD cards
    // The caption is the vendor, then the model, separated by one blank. A missing or empty part
    // is skipped, so vendor "ATA" with no model gives "ATA".
    for (const auto& part : {ReadTrimmed(base + "/vendor"), model}) {
      if (!part || part->empty()) continue;
      if (!caption.empty()) caption += ' ';
      caption += *part;
    }
    drive.Caption = caption;
    drives.push_back(std::move(drive));
  }
  return drives;
}

std::vector<TBiosInfo> TLinuxMachineInfo::BiosInfos() {
  const std::string dir = FSysRoot + "/class/dmi/id/";
  struct stat st {};
  // Only the folder must exist; each name in it is nullopt when it cannot be read.
  if (stat(dir.c_str(), &st) != 0) {
    throw std::runtime_error("cannot read " + dir + ": " + std::strerror(errno));
  }
  // There are two entries, the firmware (vendor, version) and the system (vendor, product), in
  // that order.
  return {
      {ReadTrimmed(dir + "bios_vendor"), ReadTrimmed(dir + "bios_version")},
      {ReadTrimmed(dir + "sys_vendor"), ReadTrimmed(dir + "product_name")},
  };
}

std::optional<std::string> TLinuxMachineInfo::KernelRelease() {
  return ReadTrimmed(FProcRoot + "/sys/kernel/osrelease");
}

uint64_t TLinuxMachineInfo::TotalPhysicalMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // totalram counts units of mem_unit bytes. Widening before the multiply keeps the byte count
  // from overflowing a 32-bit unsigned long. A failing sysinfo gives 0.
  return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

int TLinuxMachineInfo::LogicalProcessorCount() {
  return g_processors_at_start;
}

IMachineInfo& MachineInfo() {
  // This is built on first use. The PCI databases are tried in the listed order.
  static TLinuxMachineInfo info(
      "/sys", {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids", "/usr/share/pci.ids"},
      "/proc");
  return info;
}

}  // namespace quorvex::platform
