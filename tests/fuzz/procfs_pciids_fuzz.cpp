// The machine's own files as the checks read them: the PCI name database and the ids in sysfs,
// and the files procfs names a process with. The first four bytes choose the device looked up.
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/linux/hardware.h"
#include "platform/linux/processes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace quorvex::platform;

std::string Hex4(uint16_t value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04x", value);
  return buf;
}

std::string NameIn(const std::string& database, uint16_t vendor, uint16_t device) {
  std::istringstream in(database);
  return PciDeviceNameIn(in, vendor, device);
}

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

void CheckPciNames(std::string_view text, uint16_t vendor, uint16_t device) {
  const std::string vendor_id = Hex4(vendor), device_id = Hex4(device);
  const std::string name = NameIn(std::string(text), vendor, device);
  FUZZ_CHECK(!name.empty());
  FUZZ_CHECK(name.find('\n') == std::string::npos);
  const std::string unknown = "Device " + vendor_id + ":" + device_id;
  FUZZ_CHECK(name == unknown || name.find(' ') != std::string::npos);
  // Only a line of the vendor's names it.
  if (text.find(vendor_id + " ") == std::string_view::npos) FUZZ_CHECK(name == unknown);

  // Any names, listed as the database lists them, are found, whatever comes after.
  const std::string_view line = text.substr(0, std::min(text.find('\n'), text.size()));
  const std::string_view vendor_name = Trimmed(line.substr(0, line.size() / 2));
  const std::string_view device_name = Trimmed(line.substr(line.size() / 2));
  if (vendor_name.empty() || vendor_name.starts_with('#')) return;
  const std::string listed = "# comment\n" + vendor_id + "  " + std::string(vendor_name) + "\n\t" +
                             device_id + "  " + std::string(device_name) + "\n" + std::string(text);
  FUZZ_CHECK(NameIn(listed, vendor, device) ==
             std::string(vendor_name) + " " +
                 (device_name.empty() ? "Device " + device_id : std::string(device_name)));
}

void CheckPciId(std::string_view text, uint16_t id) {
  if (const auto parsed = ParsePciId(text)) {
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    FUZZ_CHECK(!digits.empty());
    FUZZ_CHECK(digits.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos);
    FUZZ_CHECK(ParsePciId("0x" + Hex4(*parsed)) == parsed);
  }
  FUZZ_CHECK(ParsePciId("0x" + Hex4(id)) == id);
  FUZZ_CHECK(ParsePciId(Hex4(id)) == id);
}

void CheckProcessNames(std::string_view text) {
  // A link's target holds no NUL; the command line's words are ended by one.
  FUZZ_CHECK(NameFromExeLink(text).find('/') == std::string_view::npos);
  const std::string_view argv0 = NameFromCmdline(text);
  FUZZ_CHECK(argv0.find('/') == std::string_view::npos);
  FUZZ_CHECK(argv0.find('\0') == std::string_view::npos);
  const std::string_view comm = NameFromComm(text);
  FUZZ_CHECK(comm.find('\0') == std::string_view::npos);

  // A program's name comes back from each file as procfs writes it.
  const std::string_view name = text.substr(0, std::min(text.find_first_of('\0'), text.size()));
  if (name.empty() || name.find('/') != std::string_view::npos) return;
  const std::string path = "/opt/" + std::string(name);
  FUZZ_CHECK(NameFromExeLink(path) == name || path.ends_with(" (deleted)"));
  FUZZ_CHECK(NameFromExeLink(path + " (deleted)") == name);
  FUZZ_CHECK(NameFromCmdline(path + std::string("\0--flag\0", 8)) == name);
  if (name.find('\n') == std::string_view::npos) {
    FUZZ_CHECK(NameFromComm(std::string(name) + "\n") == name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint16_t vendor = static_cast<uint16_t>(data[0] << 8 | data[1]);
  const uint16_t device = static_cast<uint16_t>(data[2] << 8 | data[3]);
  const std::string_view text = quorvex::fuzz::Text(data + 4, size - 4);
  CheckPciNames(text, vendor, device);
  CheckPciId(text, vendor);
  CheckProcessNames(text);
  return 0;
}
