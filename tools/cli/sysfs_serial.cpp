/*
 * Lists serial devices in two passes: first the by-id links with what they point to, then the
 * ttyUSB and ttyACM nodes with USB facts from sysfs. The passes are not merged, so one adapter can
 * appear both under its link and under its node. Folders and files that cannot be read leave
 * entries or fields empty, and sorting makes the order independent of the directory's.
 */
#include "sysfs_serial.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tavrix::cli {

namespace fs = std::filesystem;

namespace {

// A USB device folder lies a few levels above a tty's device folder:
// ttyUSB (port, interface, device), ttyACM (interface, device).
constexpr int USB_SEARCH_DEPTH = 4;

// A file that cannot be opened gives an empty string, so a missing attribute needs no separate
// test.
std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// "ttyUSB10" after "ttyUSB9": by prefix, then by number.
bool natural_less(const std::string& a, const std::string& b) {
    const size_t da = a.find_first_of("0123456789");
    const size_t db = b.find_first_of("0123456789");
    const std::string pa = a.substr(0, da), pb = b.substr(0, db);
    if (pa != pb) return pa < pb;
    // substr throws when it starts at npos, so a name without digits gets an empty number here.
    const std::string na = da == std::string::npos ? "" : a.substr(da);
    const std::string nb = db == std::string::npos ? "" : b.substr(db);
    // A number with fewer digits is the smaller one, so "9" comes before "10" without conversion;
    // numbers of equal length compare correctly as text.
    if (na.size() != nb.size()) return na.size() < nb.size();
    return na < nb;
}

void add_usb_facts(SerialDevice& device, const std::string& name, const fs::path& sys_root) {
    std::error_code error;
    // Resolves the sysfs links first, because parent_path only shortens the text: the parents must
    // be those of the real device folder, not of class/tty.
    fs::path at = fs::canonical(sys_root / "class" / "tty" / name / "device", error);
    if (error) return;
    for (int level = 0; level < USB_SEARCH_DEPTH && !at.empty(); ++level, at = at.parent_path()) {
        // The nearest folder with an idVendor is the adapter itself; searching further up could
        // reach the hub it is plugged into.
        if (!fs::exists(at / "idVendor", error)) continue;
        device.usb_id = first_line(at / "idVendor") + ":" + first_line(at / "idProduct");
        device.product = first_line(at / "product");
        return;
    }
}

}  // namespace

std::vector<SerialDevice> list_serial_devices(const std::string& dev_root, const std::string& sys_root) {
    std::vector<SerialDevice> devices;
    std::error_code error;

    std::vector<std::string> links;
    // With the error code, a by-id folder that does not exist gives an empty range instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(dev_root) / "serial" / "by-id", error))
        links.push_back(entry.path().string());
    std::sort(links.begin(), links.end());
    for (const std::string& link : links) {
        SerialDevice device;
        device.path = link;
        // canonical fails when the target does not exist, which marks a broken link; the link is
        // listed all the same. Each call sets error afresh, so one broken link does not mark the
        // next.
        const fs::path target = fs::canonical(link, error);
        device.target = error ? "(a broken link)" : target.string();
        devices.push_back(device);
    }

    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dev_root, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), natural_less);
    for (const std::string& name : names) {
        SerialDevice device;
        device.path = (fs::path(dev_root) / name).string();
        add_usb_facts(device, name, sys_root);
        devices.push_back(device);
    }
    return devices;
}

}  // namespace tavrix::cli
