// The host names of a few directories, grouped by their spelling with ASCII
// letters folded, so that finding every host spelling of one name costs the
// same however many entries the directory has.
//
// A directory's names are read once and then kept current from the kernel's
// notices (inotify) of entries created, removed and renamed in it, by this
// process or any other. The names are trusted only while the directory is
// the same one (device and inode) and its modification time has either not
// changed or changed along with notices received; anything else (a change
// the kernel did not report, as on some network file systems, or a lost
// notice queue) reads the directory again. Only names are kept: what an
// entry is (file, directory, link, size) is for the caller to look at.
//
// Without notices (inotify cannot be set up) every look-up reads the
// directory: slower, never wrong. The first unwatchedLookups look-ups read
// it so too: a command that looks up a name or two (one file's transfer)
// then sets up no watch, whose teardown when the process ends would wait
// for the kernel (milliseconds on a busy machine).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class DirectoryIndex {
  public:
    // Look-ups that read the directory unwatched before notices are used.
    static constexpr std::uint64_t unwatchedLookups = 3;

    DirectoryIndex() = default;
    DirectoryIndex(const DirectoryIndex&) = delete;
    DirectoryIndex& operator=(const DirectoryIndex&) = delete;
    ~DirectoryIndex();

    // Every name in host directory `hostDirectory` equal to `name` apart from
    // the case of ASCII letters, in byte order (the exact spelling among them
    // when it exists). False when the directory cannot be read; `found` is
    // then empty.
    [[nodiscard]] bool spellings(const std::string& hostDirectory, std::string_view name,
                                 std::vector<std::string>& found);

    // How many times a directory was read; for the tests of when it is.
    [[nodiscard]] std::uint64_t readings() const { return readings_; }

  private:
    // Folded name -> the host spellings, sorted.
    using Names = std::unordered_map<std::string, std::vector<std::string>>;
    struct Directory {
        int watch = -1;
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t modifiedNs = 0;
        bool noticed = false;  // notices were applied since modifiedNs was taken
        std::uint64_t lastUse = 0;
        Names names;
    };
    static constexpr std::size_t maxDirectories = 4;

    [[nodiscard]] bool notices();
    void takeNotices();
    void applyNotice(int watch, std::uint32_t mask, std::string_view name);
    void forget(std::size_t index);
    [[nodiscard]] Directory* known(dev_t device, ino_t inode);
    [[nodiscard]] Directory* readDirectory(const std::string& hostDirectory);
    [[nodiscard]] bool readUnwatched(const std::string& hostDirectory, std::string_view name,
                                     std::vector<std::string>& found);

    int notify_ = -1;  // the inotify descriptor; -1 before the first use
    pid_t owner_ = 0;  // the process that set it up
    bool unavailable_ = false;
    std::vector<Directory> directories_;
    std::uint64_t uses_ = 0;
    std::uint64_t lookups_ = 0;
    std::uint64_t readings_ = 0;
};

}  // namespace platform
