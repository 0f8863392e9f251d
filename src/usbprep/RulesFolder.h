#pragma once
// Changes to the administrator's rules folder under a root, made safe for a utility that runs
// as root on trees others may have prepared: the folders below the root are opened one at a
// time without following links, a rule is written to a temporary created exclusively beside
// it and renamed over it, and only a file that is ours (one of our rules, or our empty mask)
// is ever replaced or deleted.

#include <filesystem>
#include <string>

namespace usbprep
{

struct FileFailure {
    int code = 0;           // errno, 0 when the change was made
    bool foreign = false;   // a file with the rule's name that is not ours was left as it is
    std::filesystem::path path;

    bool ok() const { return code == 0 && !foreign; }
    // Not allowed, as opposed to impossible (a read-only file system, a file where a folder
    // should be, a link).
    bool AboutRights() const;
    // "PATH: reason", with our text for a foreign file.
    std::string Text() const;
};

// Writes `text` as the rule file `name` of root's etc/udev/rules.d (made when missing),
// mode 0644.
FileFailure WriteAdminRule(const std::filesystem::path& root, const std::string& name,
                           const std::string& text);

// Deletes the rule file `name` of root's etc/udev/rules.d, if it is still one of ours.
FileFailure RemoveAdminRule(const std::filesystem::path& root, const std::string& name);

} // namespace usbprep
